// Receive to screen: 100,000 datagrams of 1 KiB of text from the controller
// (this benchmark) to the terminal, which writes them to a pseudo-terminal
// that the benchmark drains as fast as it can. In the same run the same
// flood goes to the smallest receiver (one recv(), one write() per datagram,
// also under a pseudo-terminal): the limit of this machine for the job.
//
// The sender keeps at most WINDOW datagrams in flight, counted by what has
// arrived on the pseudo-terminal, so that the receiver's socket never
// overflows; a datagram whose text never arrives counts as lost.
//
// TAVREL_BENCH_COMPARE=PATH adds a third receiver, another build of the
// terminal, measured in the same runs (to compare a change with the last).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench.h"
#include "harness.h"
#include "proc_stat.h"
#include "pty_child.h"
#include "udp_controller.h"

namespace {

constexpr long DATAGRAMS = 100000;
// The socket's receive queue holds about 90 datagrams of this size by
// default: a window well below that never overruns it, and is wide enough to
// keep every stage of the path busy.
constexpr long WINDOW = 32;

struct Receiver {
    std::string name;
    UdpController controller;
    std::unique_ptr<PtyChild> screen;
    size_t screen_bytes_each = 0;
    std::vector<double> rate, cpu_us;
    long lost = 0;
};

bool start_terminal(Receiver& r, const std::string& cwd, const char* program) {
    r.screen.reset(
        new PtyChild({program, "-s:127.0.0.1", "-p:" + std::to_string(r.controller.port())}, cwd));
    if (!r.screen->wait_for("[UDP]Connect to", 5000) ||
        !r.screen->wait_for("[Begin Key Thread...]", 5000))
        return false;
    r.screen->type("x"); // the terminal sends it: the controller learns its address
    return r.controller.await_peer(5000);
}

bool start_minimal(Receiver& r, const std::string& cwd) {
    r.screen.reset(
        new PtyChild({TAVREL_MINIMAL_BIN, "receive", std::to_string(r.controller.port())}, cwd));
    return r.controller.await_peer(5000);
}

void flood_once(Receiver& r, const std::string& datagram) {
    ProcTimes before = proc_times(r.screen->pid());
    FloodResult f =
        flood(r.controller, *r.screen, datagram, DATAGRAMS, r.screen_bytes_each, WINDOW);
    ProcTimes after = proc_times(r.screen->pid());
    r.cpu_us.push_back((after.run_seconds - before.run_seconds) * 1e6 / DATAGRAMS);
    r.lost += f.lost;
    r.rate.push_back(static_cast<double>(f.datagrams - f.lost) *
                     static_cast<double>(datagram.size()) / f.seconds / 1e6);
}

double best(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

void receive_benchmark(const bench::Options& options, bench::Table& table) {
    e2e::TempDir work;
    const char* compare = std::getenv("TAVREL_BENCH_COMPARE");
    std::vector<std::unique_ptr<Receiver>> receivers;
    for (const char* name : {"terminal", "minimal", "compared"}) {
        if (std::string(name) == "compared" && !compare) break;
        receivers.emplace_back(new Receiver{name, {}, {}, 0, {}, {}, 0});
    }
    Receiver& terminal = *receivers[0];
    Receiver& minimal = *receivers[1];
    bool started = start_terminal(terminal, work.path(), TAVREL_BIN) &&
                   start_minimal(minimal, work.path()) &&
                   (!compare || start_terminal(*receivers[2], work.path(), compare));
    if (!started) {
        std::fprintf(stderr, "receive: a receiver did not start\n");
        return;
    }
    const std::string datagram = text_datagram();
    for (auto& r : receivers) {
        r->screen_bytes_each = screen_bytes_of(r->controller, *r->screen, datagram, 20);
        if (r->screen_bytes_each == 0) {
            std::fprintf(stderr, "receive: %s shows datagrams unevenly\n", r->name.c_str());
            return;
        }
    }

    // The receivers take turns, in the opposite order every other run, so
    // that a change in the machine's other load touches them alike; each
    // terminal run is compared with the minimal run next to it.
    std::vector<double> paired;
    for (int run = 0; run < options.runs; ++run) {
        std::vector<Receiver*> order;
        for (auto& r : receivers) order.push_back(r.get());
        if (run % 2) std::reverse(order.begin(), order.end());
        for (Receiver* r : order) flood_once(*r, datagram);
        paired.push_back(terminal.rate.back() / minimal.rate.back());
    }
    for (auto& r : receivers) {
        if (r.get() == &minimal) continue;
        r->screen->type("\x1bx"); // Alt+X
        r->screen->wait_exit(5000);
    }

    const char* const name = "receive 100k x 1 KiB";
    const char* notes[] = {"udp -> terminal -> pty, drained", "udp -> recv()+write() -> pty",
                           "TAVREL_BENCH_COMPARE"};
    long lost = 0;
    for (size_t i = 0; i < receivers.size(); ++i) {
        Receiver& r = *receivers[i];
        table.add(name, r.name + " MB/s, median", bench::median(r.rate), "MB/s", notes[i]);
        table.add(name, r.name + " MB/s, best", best(r.rate), "MB/s");
        table.add(name, r.name + " CPU per datagram, median", bench::median(r.cpu_us), "us",
                  i == 0 ? "its own time on a CPU, user + kernel" : "");
        lost += r.lost;
    }
    if (compare)
        table.add(name, "compared / minimal, median",
                  bench::median(receivers[2]->rate) / bench::median(minimal.rate), "ratio");
    table.add(name, "datagrams lost", static_cast<double>(lost), "count",
              "all runs and receivers; window " + std::to_string(WINDOW) + " datagrams");
    table.add(name, "ratio, median", bench::median(paired), "ratio",
              "terminal / minimal, run by run; target >= 0.9");
    table.add(name, "ratio, best", best(terminal.rate) / best(minimal.rate), "ratio");
}

} // namespace

TAVREL_BENCHMARK("receive", receive_benchmark);
