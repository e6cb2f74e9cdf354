// The benchmark runner: each benchmark registers itself with a name and adds
// its figures as rows of one table, which the runner prints at the end.
//
// To add a benchmark, write a file with a function
//     void my_benchmark(const bench::Options& options, bench::Table& table)
// and register it with
//     TAVREL_BENCHMARK("my-benchmark", my_benchmark);
// then list the file in bench/CMakeLists.txt.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Options {
    int runs = 3;       // repetitions of each measurement; the median is reported
    std::string filter; // run only benchmarks whose name contains this
};

struct Row {
    std::string benchmark;
    std::string metric;
    double value;
    std::string unit;
    std::string note;
};

class Table {
  public:
    void add(const std::string& benchmark, const std::string& metric, double value,
             const std::string& unit, const std::string& note = "");
    // The value of an earlier row, or a negative number when there is none.
    double value(const std::string& benchmark, const std::string& metric) const;
    void print() const;
    // A goal without its figure, or a benchmark that could not measure: the
    // run ends with a non-zero status.
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }

  private:
    std::vector<Row> rows_;
    bool failed_ = false;
};

using Function = void (*)(const Options&, Table&);
int register_benchmark(const char* name, Function function);

double median(std::vector<double> values);
// How far the runs lie apart: "N runs, min A, max B, spread S%" where the
// spread is (max - min) / median.
std::string spread(const std::vector<double>& values);

} // namespace bench

#define TAVREL_BENCHMARK(name, function)                                                           \
    static const int registered_##function = bench::register_benchmark(name, function)
