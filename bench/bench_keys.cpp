// Key latency: a byte written into the terminal's pseudo-terminal, timed
// until it arrives as a datagram at the controller's socket, 10,000 times.
// In the same run the same for the smallest forwarder (one read(), one
// send() per byte, under a pseudo-terminal in the same input mode).
//
// "key latency, flood beside": the same keys while the controller floods the
// terminal with 1 KiB datagrams (at most FLOOD_WINDOW in flight, the screen
// drained by a second thread), so that the receive path's work shows in the
// keys' 99th percentile. With TAVREL_BENCH_COMPARE=PATH another build of the
// terminal is measured the same way, the two in alternating order, and the
// ratio of their 99th percentiles is the figure (1: as before).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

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

constexpr long FLOOD_WINDOW = 32;

// Plain letters only: each is one key and one datagram of one byte. The
// screen is read now and then, unless somebody else drains it.
Latencies measure(UdpController& controller, PtyChild& screen, bool drain = true) {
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
        if (drain && i % 64 == 0) screen.read_some(0, false); // whatever the program printed
    }
    l.median_us = percentile(us, 0.5);
    l.p99_us = percentile(us, 0.99);
    return l;
}

// The keys while a second thread floods the terminal and drains its screen.
Latencies measure_flooded(UdpController& controller, PtyChild& screen) {
    std::atomic<bool> stop{false};
    std::thread flooder([&] {
        const std::string datagram = text_datagram();
        while (!stop) flood(controller, screen, datagram, 500, FLOOD_WINDOW);
    });
    Latencies l = measure(controller, screen, false);
    stop = true;
    flooder.join();
    screen.drain_quiet(50);
    return l;
}

struct Flooded {
    std::string name;
    UdpController controller;
    std::unique_ptr<PtyChild> screen;
    size_t screen_bytes_each = 0;
    std::vector<double> median, p99;
    int lost = 0;
};

bool start_flooded(Flooded& f, const std::string& cwd, const char* program) {
    f.screen.reset(
        new PtyChild({program, "-s:127.0.0.1", "-p:" + std::to_string(f.controller.port())}, cwd));
    if (!f.screen->wait_for("[UDP]Connect to", 5000) ||
        !f.screen->wait_for("[Begin Key Thread...]", 5000))
        return false;
    f.screen->type("x");
    if (!f.controller.await_peer(5000)) return false;
    char reply[16];
    f.controller.receive(reply, sizeof reply, 1000); // the "x"
    f.screen_bytes_each = screen_bytes_of(f.controller, *f.screen, text_datagram(), 20);
    return f.screen_bytes_each > 0;
}

void keys_flooded_benchmark(const bench::Options& options, bench::Table& table) {
    e2e::TempDir work;
    std::vector<std::unique_ptr<Flooded>> programs;
    programs.emplace_back(new Flooded{"terminal", {}, {}, 0, {}, {}, 0});
    const char* compare = std::getenv("TAVREL_BENCH_COMPARE");
    if (compare) programs.emplace_back(new Flooded{"compared", {}, {}, 0, {}, {}, 0});
    for (size_t i = 0; i < programs.size(); ++i) {
        if (!start_flooded(*programs[i], work.path(), i == 0 ? TAVREL_BIN : compare)) {
            std::fprintf(stderr, "keys with a flood: %s did not start\n",
                         programs[i]->name.c_str());
            return;
        }
    }
    for (int run = 0; run < options.runs; ++run) {
        for (size_t k = 0; k < programs.size(); ++k) {
            Flooded& f = *programs[(k + static_cast<size_t>(run)) % programs.size()];
            Latencies l = measure_flooded(f.controller, *f.screen);
            f.median.push_back(l.median_us);
            f.p99.push_back(l.p99_us);
            f.lost += l.lost;
        }
    }
    const char* const name = "key latency 10k, flood beside";
    std::vector<double> ratios;
    for (auto& f : programs) {
        table.add(name, f->name + " median", bench::median(f->median), "us");
        table.add(name, f->name + " p99", bench::median(f->p99), "us", bench::spread(f->p99));
        table.add(name, f->name + " keys lost", f->lost, "count");
        f->screen->type("\x1bx"); // Alt+X
        f->screen->wait_exit(5000);
    }
    if (programs.size() == 2) {
        for (size_t i = 0; i < programs[0]->p99.size(); ++i)
            ratios.push_back(programs[0]->p99[i] / programs[1]->p99[i]);
        table.add(name, "p99 ratio terminal / compared", bench::median(ratios), "ratio",
                  "run by run; 1 = as the compared build; " + bench::spread(ratios));
    }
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
TAVREL_BENCHMARK("keys flooded", keys_flooded_benchmark);
