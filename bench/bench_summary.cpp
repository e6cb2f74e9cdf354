// The five figures that matter, each with its target, gathered from the rows
// of the benchmarks that ran before it (it is listed last, so it runs last).
#include <string>

#include "bench.h"

namespace {

enum class Bound { AT_LEAST, BELOW, ZERO };

struct Goal {
    const char* benchmark;
    const char* metric;
    const char* summary;
    const char* unit;
    Bound bound;
    double target;
};

const Goal GOALS[] = {
    {"download 4 MiB, scheduler", "packets/s / round trips/s",
     "download: packets/s over UDP ping-pong, CPUs as the scheduler chose", "ratio",
     Bound::AT_LEAST, 0.8},
    {"download 4 MiB, one CPU", "packets/s / round trips/s",
     "download: packets/s over UDP ping-pong, one CPU", "ratio", Bound::AT_LEAST, 0.8},
    {"download 4 MiB, two CPUs", "packets/s / round trips/s",
     "download: packets/s over UDP ping-pong, two CPUs", "ratio", Bound::AT_LEAST, 0.8},
    {"receive 100k x 1 KiB, one CPU", "ratio, median",
     "receive: MB/s over the minimal receiver, one CPU", "ratio", Bound::AT_LEAST, 0.9},
    {"receive 100k x 1 KiB, one CPU", "terminal, port 23 ratio, median",
     "receive: the same with the port-23 socket open", "ratio", Bound::AT_LEAST, 0.9},
    {"receive 100k x 1 KiB, two CPUs", "ratio, median",
     "receive: MB/s over the minimal receiver, two CPUs", "ratio", Bound::AT_LEAST, 0.9},
    {"receive 100k x 1 KiB, two CPUs", "terminal, port 23 ratio, median",
     "receive: the same with the port-23 socket open", "ratio", Bound::AT_LEAST, 0.9},
    {"idle 10 s", "CPU, utime+stime", "idle: CPU time of one core", "%", Bound::BELOW, 0.1},
    {"key latency 10k", "terminal median", "keys: median latency", "us", Bound::BELOW, 200},
    {"memory session", "peak RSS (VmHWM)", "memory: peak RSS", "MiB", Bound::BELOW, 4},
    {"memory session", "allocations after start-up", "memory: allocations after start-up", "count",
     Bound::ZERO, 0},
};

std::string number(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

void summary(const bench::Options&, bench::Table& table) {
    for (const Goal& g : GOALS) {
        double v = table.value(g.benchmark, g.metric);
        if (v < 0) continue; // that benchmark did not run
        bool met = g.bound == Bound::AT_LEAST ? v >= g.target
                   : g.bound == Bound::BELOW  ? v < g.target
                                              : v == 0;
        std::string target = g.bound == Bound::AT_LEAST ? ">= " + number(g.target)
                             : g.bound == Bound::BELOW  ? "< " + number(g.target)
                                                        : "0";
        table.add("SUMMARY", g.summary, v, g.unit,
                  "target " + target + ": " + (met ? "met" : "MISSED"));
    }
}

} // namespace

TAVREL_BENCHMARK("summary", summary);
