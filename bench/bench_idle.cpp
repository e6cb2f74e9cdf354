// Idle cost: the terminal connected to a silent controller, nobody typing,
// for 10 seconds: its CPU time in % of one core. The limit is 0: a program
// that blocks until something happens.
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench.h"
#include "harness.h"
#include "proc_stat.h"
#include "pty_child.h"
#include "udp_controller.h"

namespace {

constexpr int IDLE_SECONDS = 10;

void idle_benchmark(const bench::Options&, bench::Table& table) {
    e2e::TempDir work;
    UdpController controller;
    PtyChild terminal({TAVREL_BIN, "-s:127.0.0.1", "-p:" + std::to_string(controller.port())},
                      work.path());
    if (!terminal.wait_for("[UDP]Connect to", 5000) ||
        !terminal.wait_for("[Begin Key Thread...]", 5000)) {
        std::fprintf(stderr, "idle: the terminal did not start\n");
        return;
    }
    terminal.type("x"); // connected: a key has gone to the controller
    if (!controller.await_peer(5000)) {
        std::fprintf(stderr, "idle: the terminal sent nothing\n");
        return;
    }
    terminal.drain_quiet(200);
    ProcTimes before = proc_times(terminal.pid());
    auto start = std::chrono::steady_clock::now();
    // Nothing is read from the screen meanwhile: the benchmark itself sleeps.
    std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
    ProcTimes after = proc_times(terminal.pid());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    terminal.type("\x1bx"); // Alt+X
    terminal.wait_exit(5000);

    const char* const name = "idle 10 s";
    table.add(name, "CPU, utime+stime", (after.stat_seconds - before.stat_seconds) / seconds * 100,
              "%", "of one core, /proc/PID/stat (10 ms ticks); target < 0.1 %");
    table.add(name, "CPU, scheduler run time",
              (after.run_seconds - before.run_seconds) / seconds * 1e6, "us/s",
              "every thread, /proc/PID/task/*/schedstat (ns)");
    table.add(name, "wake-ups", static_cast<double>(after.switches - before.switches) / seconds,
              "1/s", "context switches of every thread");
}

} // namespace

TAVREL_BENCHMARK("idle", idle_benchmark);
