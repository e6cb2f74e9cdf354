// Key latency: a byte written into the terminal's pseudo-terminal, timed
// until it arrives as a datagram at the controller's socket, 10,000 times.
// In the same run the same for the smallest forwarder (one read(), one
// send() per byte, under a pseudo-terminal in the same input mode).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "bench.h"
#include "harness.h"
#include "pty_child.h"
#include "udp_controller.h"

namespace {

constexpr int KEYS = 10000;

struct Latencies {
    double median_us = 0, p99_us = 0;
    int lost = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t at = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[at];
}

// Plain letters only: each is one key and one datagram of one byte.
Latencies measure(UdpController& controller, PtyChild& screen) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> us;
    us.reserve(KEYS);
    Latencies l;
    char reply[2048];
    for (int i = 0; i < KEYS; ++i) {
        char key = static_cast<char>('a' + i % 26);
        auto start = Clock::now();
        screen.type(std::string(1, key));
        long n = controller.receive(reply, sizeof reply, 1000);
        auto end = Clock::now();
        if (n != 1 || reply[0] != key) {
            ++l.lost;
            continue;
        }
        us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        if (i % 64 == 0) screen.read_some(0, false); // whatever the program printed
    }
    l.median_us = percentile(us, 0.5);
    l.p99_us = percentile(us, 0.99);
    return l;
}

void keys_benchmark(const bench::Options& options, bench::Table& table) {
    e2e::TempDir work;
    UdpController to_terminal, to_minimal;
    PtyChild terminal({TAVREL_BIN, "-s:127.0.0.1", "-p:" + std::to_string(to_terminal.port())},
                      work.path());
    if (!terminal.wait_for("[UDP]Connect to", 5000) ||
        !terminal.wait_for("[Begin Key Thread...]", 5000)) {
        std::fprintf(stderr, "keys: the terminal did not start\n");
        return;
    }
    terminal.type("x");
    PtyChild minimal({TAVREL_MINIMAL_BIN, "keys", std::to_string(to_minimal.port())}, work.path());
    if (!to_terminal.await_peer(5000) || !to_minimal.await_peer(5000)) {
        std::fprintf(stderr, "keys: a program did not send\n");
        return;
    }
    std::vector<double> median[2], p99[2];
    int lost = 0;
    int terminal_lost = 0;
    for (int run = 0; run < options.runs; ++run) {
        // Every other run the minimal forwarder goes first, so that a change
        // in the machine's other load touches both alike.
        Latencies t, m;
        if (run % 2 == 0) {
            t = measure(to_terminal, terminal);
            m = measure(to_minimal, minimal);
        } else {
            m = measure(to_minimal, minimal);
            t = measure(to_terminal, terminal);
        }
        terminal_lost += t.lost;
        median[0].push_back(t.median_us);
        p99[0].push_back(t.p99_us);
        median[1].push_back(m.median_us);
        p99[1].push_back(m.p99_us);
        lost += t.lost + m.lost;
    }
    terminal.type("\x1bx"); // Alt+X
    terminal.wait_exit(5000);

    const char* const name = "key latency 10k";
    // A lost key leaves no latency: the figure is then not measured.
    if (terminal_lost == 0)
        table.add(name, "terminal median", bench::median(median[0]), "us",
                  "pty write -> datagram at the controller; target < 200 us; " +
                      bench::spread(median[0]));
    else
        std::fprintf(stderr, "keys: the terminal lost %d keys\n", terminal_lost);
    table.add(name, "terminal p99", bench::median(p99[0]), "us");
    table.add(name, "minimal median", bench::median(median[1]), "us",
              "read() + send() under a pty");
    table.add(name, "minimal p99", bench::median(p99[1]), "us");
    table.add(name, "keys lost", lost, "count", "all runs, both programs");
    table.add(name, "ratio of medians", bench::median(median[0]) / bench::median(median[1]),
              "ratio", "terminal / minimal (1 = the limit)");
}

} // namespace

TAVREL_BENCHMARK("keys", keys_benchmark);
