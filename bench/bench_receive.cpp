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
// The terminal is measured as an ordinary user runs it, without the socket
// on UDP port 23 (binding a port below 1024 takes privileges; when the
// benchmark has them it holds the port itself while that terminal starts),
// and, where the port can be had, a second time with that socket open, as it
// runs for root: it then waits on two sockets in every pass.
//
// Each is measured with everything on one CPU, where the rate follows the
// work done per datagram (the sender's, the kernel's and the receiver's),
// and with the receiver on a CPU of its own beside the sender, where the
// stages of the path overlap and the slowest sets the rate. Where the
// scheduler puts them changes from run to run, and with it the figures, far
// more than the receivers differ: the placements are fixed.
//
// TAVREL_BENCH_COMPARE=PATH adds one more receiver, another build of the
// terminal, measured in the same runs (to compare a change with the last).
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench.h"
#include "cpu_pin.h"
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
    std::string note;
    UdpController controller;
    std::unique_ptr<PtyChild> screen;
    size_t screen_bytes_each = 0;
    std::vector<double> rate, cpu_us;
    long lost = 0;
    bool terminal = true;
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
    r.terminal = false;
    r.screen.reset(
        new PtyChild({TAVREL_MINIMAL_BIN, "receive", std::to_string(r.controller.port())}, cwd));
    return r.controller.await_peer(5000);
}

// UDP port 23 on every address, as the terminal binds it; -1 when it cannot
// be had.
int hold_port23() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(23);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

void flood_once(Receiver& r, const std::string& datagram) {
    ProcTimes before = proc_times(r.screen->pid());
    FloodResult f = flood(r.controller, *r.screen, datagram, DATAGRAMS, WINDOW);
    ProcTimes after = proc_times(r.screen->pid());
    r.cpu_us.push_back((after.run_seconds - before.run_seconds) * 1e6 / DATAGRAMS);
    r.lost += f.lost;
    r.rate.push_back(static_cast<double>(f.datagrams - f.lost) *
                     static_cast<double>(datagram.size()) / f.seconds / 1e6);
}

double best(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

struct Placement {
    const char* name;
    int sender_cpu, receiver_cpu;
};

// The receivers take turns, in the opposite order every other run, so that a
// change in the machine's other load touches them alike; each terminal run
// is compared with the minimal run of the same round.
void measure(const Placement& place, std::vector<std::unique_ptr<Receiver>>& receivers,
             const std::string& datagram, const bench::Options& options, bench::Table& table) {
    pin_to_cpu(0, place.sender_cpu); // the sender and drainer: this thread
    for (auto& r : receivers) {
        pin_to_cpu(r->screen->pid(), place.receiver_cpu); // the receiving thread
        r->rate.clear();
        r->cpu_us.clear();
        r->lost = 0;
    }
    Receiver& terminal = *receivers[0];
    Receiver& minimal = *receivers[1];
    std::vector<std::vector<double>> paired(receivers.size());
    for (int run = 0; run < options.runs; ++run) {
        std::vector<Receiver*> order;
        for (auto& r : receivers) order.push_back(r.get());
        if (run % 2) std::reverse(order.begin(), order.end());
        for (Receiver* r : order) flood_once(*r, datagram);
        for (size_t i = 0; i < receivers.size(); ++i)
            paired[i].push_back(receivers[i]->rate.back() / minimal.rate.back());
    }
    pin_to_cpu(0, ANY_CPU);

    const std::string name = std::string("receive 100k x 1 KiB, ") + place.name;
    long lost = 0;
    for (auto& r : receivers) {
        table.add(name, r->name + " MB/s, median", bench::median(r->rate), "MB/s", r->note);
        table.add(name, r->name + " MB/s, best", best(r->rate), "MB/s");
        table.add(name, r->name + " CPU per datagram, median", bench::median(r->cpu_us), "us",
                  r.get() == &terminal ? "its own time on a CPU, user + kernel" : "");
        lost += r->lost;
    }
    table.add(name, "datagrams lost", static_cast<double>(lost), "count",
              "all runs and receivers; window " + std::to_string(WINDOW) + " datagrams");
    for (size_t i = 0; i < receivers.size(); ++i) {
        if (!receivers[i]->terminal) continue;
        std::string who = i == 0 ? "" : receivers[i]->name + " ";
        table.add(name, who + "ratio, median", bench::median(paired[i]), "ratio",
                  std::string(i == 0 ? "terminal / minimal, run by run; target >= 0.9; " : "") +
                      bench::spread(paired[i]));
        table.add(name, who + "ratio, best", best(receivers[i]->rate) / best(minimal.rate),
                  "ratio");
    }
}

void receive_benchmark(const bench::Options& options, bench::Table& table) {
    e2e::TempDir work;
    std::vector<std::unique_ptr<Receiver>> receivers;
    auto add = [&](const std::string& name, const std::string& note) -> Receiver& {
        receivers.emplace_back(new Receiver{name, note, {}, {}, 0, {}, {}, 0, true});
        return *receivers.back();
    };
    Receiver& terminal = add("terminal", "udp -> terminal -> pty, drained; no port-23 socket");
    Receiver& minimal = add("minimal", "udp -> recv()+write() -> pty");

    int port23 = hold_port23();
    bool started = start_terminal(terminal, work.path(), TAVREL_BIN);
    if (port23 >= 0) close(port23);
    started = started && start_minimal(minimal, work.path());
    if (started && port23 >= 0) {
        Receiver& with23 = add("terminal, port 23", "the same with the port-23 socket open");
        started = start_terminal(with23, work.path(), TAVREL_BIN);
    }
    if (const char* compare = std::getenv("TAVREL_BENCH_COMPARE"); started && compare) {
        Receiver& other = add("compared", std::string("TAVREL_BENCH_COMPARE=") + compare);
        started = start_terminal(other, work.path(), compare);
    }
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
    if (terminal.screen->kept().find("bind() port 23 failed") == std::string::npos)
        std::fprintf(stderr, "receive: the first terminal has a port-23 socket after all\n");

    std::vector<Placement> placements = {{"one CPU", 0, 0}};
    if (cpu_count() >= 2) placements.push_back({"two CPUs", 0, 1});
    for (const Placement& place : placements) measure(place, receivers, datagram, options, table);
    for (auto& r : receivers) {
        if (!r->terminal) continue;
        r->screen->type("\x1bx"); // Alt+X
        r->screen->wait_exit(5000);
    }
}

} // namespace

TAVREL_BENCHMARK("receive", receive_benchmark);
