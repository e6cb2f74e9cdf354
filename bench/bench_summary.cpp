// The figures that matter, each with its target, gathered from the rows
// of the benchmarks that ran before it (it is listed last, so it runs last).
// A goal whose benchmark ran (was not filtered out) but left no figure, or a
// negative one, is "not measured", and the run fails.
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench.h"
#include "cpu_pin.h"

namespace {

enum class Bound { AT_LEAST, BELOW, ZERO };

struct Goal {
    const char* registered; // the benchmark's name for --filter
    bool two_cpus;          // needs a second CPU
    const char* benchmark;
    const char* metric;
    const char* summary;
    const char* unit;
    Bound bound;
    double target;
};

const Goal GOALS[] = {
    {"download", false, "download 4 MiB, scheduler", "packets/s / round trips/s",
     "download: packets/s over UDP ping-pong, CPUs as the scheduler chose", "ratio",
     Bound::AT_LEAST, 0.8},
    {"download", false, "download 4 MiB, one CPU", "packets/s / round trips/s",
     "download: packets/s over UDP ping-pong, one CPU", "ratio", Bound::AT_LEAST, 0.8},
    {"download", true, "download 4 MiB, two CPUs", "packets/s / round trips/s",
     "download: packets/s over UDP ping-pong, two CPUs", "ratio", Bound::AT_LEAST, 0.8},
    {"download", false, "download 4 MiB, one CPU", "packets/s / minimal sender's",
     "download: packets/s over the minimal C sender's, one CPU", "ratio", Bound::AT_LEAST, 0.95},
    {"download", true, "download 4 MiB, two CPUs", "packets/s / minimal sender's",
     "download: packets/s over the minimal C sender's, two CPUs", "ratio", Bound::AT_LEAST, 0.98},
    {"receive", false, "receive 100k x 1 KiB, one CPU", "ratio, median",
     "receive: MB/s over the minimal receiver, one CPU", "ratio", Bound::AT_LEAST, 1.2},
    {"receive", false, "receive 100k x 1 KiB, one CPU", "terminal, port 23 ratio, median",
     "receive: the same with the port-23 socket open", "ratio", Bound::AT_LEAST, 1.2},
    {"receive", true, "receive 100k x 1 KiB, two CPUs", "ratio, median",
     "receive: MB/s over the minimal receiver, two CPUs", "ratio", Bound::AT_LEAST, 1.2},
    {"receive", true, "receive 100k x 1 KiB, two CPUs", "terminal, port 23 ratio, median",
     "receive: the same with the port-23 socket open", "ratio", Bound::AT_LEAST, 1.2},
    // Judged only beside another build (TAVREL_BENCH_COMPARE): the keys'
    // 99th percentile while a flood comes in, as that build's or better.
    {"keys flooded", false, "key latency 10k, flood beside", "p99 ratio terminal / compared",
     "keys with a flood beside: p99 over the compared build's", "ratio", Bound::BELOW, 1.1},
    {"idle", false, "idle 10 s", "CPU, utime+stime", "idle: CPU time of one core", "%",
     Bound::BELOW, 0.1},
    {"keys", false, "key latency 10k", "terminal median", "keys: median latency", "us",
     Bound::BELOW, 200},
    {"memory", false, "memory session", "peak RSS (VmHWM)", "memory: peak RSS", "MiB", Bound::BELOW,
     4},
    {"memory", false, "memory session", "allocations after start-up",
     "memory: allocations after start-up", "count", Bound::ZERO, 0},
};

std::string number(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

void summary(const bench::Options& options, bench::Table& table) {
    for (const Goal& g : GOALS) {
        if (!options.filter.empty() && !std::strstr(g.registered, options.filter.c_str()))
            continue; // not asked for
        if (std::strcmp(g.registered, "keys flooded") == 0 && !std::getenv("TAVREL_BENCH_COMPARE"))
            continue; // nothing to compare with
        if (g.two_cpus && cpu_count() < 2) {
            table.add("SUMMARY", g.summary, -1, g.unit, "NOT MEASURED: one CPU here");
            table.fail();
            continue;
        }
        double v = table.value(g.benchmark, g.metric);
        if (v < 0) {
            table.add("SUMMARY", g.summary, v, g.unit, "NOT MEASURED");
            table.fail();
            continue;
        }
        bool met = g.bound == Bound::AT_LEAST ? v >= g.target
                   : g.bound == Bound::BELOW  ? v < g.target
                                              : v == 0;
        std::string target = g.bound == Bound::AT_LEAST ? ">= " + number(g.target)
                             : g.bound == Bound::BELOW  ? "< " + number(g.target)
                                                        : "0";
        table.add("SUMMARY", g.summary, v, g.unit,
                  "target " + target + ": " + (met ? "met" : "MISSED"));
        if (!met) table.fail();
    }
}

} // namespace

TAVREL_BENCHMARK("summary", summary);
