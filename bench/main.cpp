// tavrel-bench: runs the registered benchmarks and prints one table.
//   tavrel-bench [--runs N] [--filter TEXT] [--list]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench.h"

namespace bench {

namespace {
struct Entry {
    const char* name;
    Function function;
};
// A function-local static is built on its first call, so registrations made during static
// initialisation find it ready; entries run in registration order.
std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}
} // namespace

int register_benchmark(const char* name, Function function) {
    registry().push_back({name, function});
    return static_cast<int>(registry().size());
}

// Takes its copy by value so sorting leaves the caller's order intact; even counts average the two
// middle values, e.g. {1,4,2,3} gives (2+3)/2 = 2.5; empty gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string spread(const std::vector<double>& values) {
    if (values.empty()) return "no runs";
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    double m = median(values);
    char text[128];
    std::snprintf(text, sizeof text, "%zu runs, min %.3f, max %.3f, spread %.0f%%", values.size(),
                  *low, *high, m != 0 ? (*high - *low) / m * 100 : 0.0);
    return text;
}

void Table::add(const std::string& benchmark, const std::string& metric, double value,
                const std::string& unit, const std::string& note) {
    rows_.push_back({benchmark, metric, value, unit, note});
}

// The first matching row wins; -1 means no such row, which the summary reads as not measured, so a
// row holding a negative value looks the same.
double Table::value(const std::string& benchmark, const std::string& metric) const {
    for (auto& r : rows_)
        if (r.benchmark == benchmark && r.metric == metric) return r.value;
    return -1;
}

void Table::print() const {
    // Column widths start at their header lengths and grow to the longest entry; the dashed rule
    // is their sum plus 30 for the value column and the gaps.
    size_t wb = 9, wm = 6, wu = 4;
    for (auto& r : rows_) {
        wb = std::max(wb, r.benchmark.size());
        wm = std::max(wm, r.metric.size());
        wu = std::max(wu, r.unit.size());
    }
    std::printf("%-*s  %-*s  %14s  %-*s  %s\n", int(wb), "benchmark", int(wm), "metric", "value",
                int(wu), "unit", "note");
    std::printf("%s\n", std::string(wb + wm + wu + 30, '-').c_str());
    for (auto& r : rows_)
        std::printf("%-*s  %-*s  %14.3f  %-*s  %s\n", int(wb), r.benchmark.c_str(), int(wm),
                    r.metric.c_str(), r.value, int(wu), r.unit.c_str(), r.note.c_str());
}

} // namespace bench

int main(int argc, char** argv) {
    bench::Options options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            // A run count below 1, or text that atoi reads as 0, becomes 1.
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--filter") && i + 1 < argc) {
            options.filter = argv[++i];
        } else if (!std::strcmp(argv[i], "--list")) {
            for (auto& e : bench::registry()) std::printf("%s\n", e.name);
            return 0;
        } else {
            std::fprintf(stderr, "usage: tavrel-bench [--runs N] [--filter TEXT] [--list]\n");
            return 2;
        }
    }
    bench::Table table;
    for (auto& e : bench::registry()) {
        // The summary judges the goals of whatever ran, so it always runs.
        if (!options.filter.empty() && !std::strstr(e.name, options.filter.c_str()) &&
            std::strcmp(e.name, "summary") != 0)
            continue;
        std::fprintf(stderr, "running %s...\n", e.name);
        std::fflush(stderr);
        e.function(options, table);
    }
    table.print();
    // Exits with 1 when any benchmark marked the table failed, only after the whole table is
    // printed.
    return table.failed() ? 1 : 0;
}
