// Memory: one session of the terminal with the receive flood, a 4 MiB
// download and a few keys (among them Alt+D and Alt+T, which read the local
// time): its peak resident set (VmHWM), and the number of heap allocations
// after start-up, counted by the alloc_count shim (LD_PRELOAD). The shim
// starts counting on SIGUSR1, sent once the terminal is connected, and
// reports on SIGUSR2 at the end of the session.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "bench.h"
#include "harness.h"
#include "proc_stat.h"
#include "pty_child.h"
#include "udp_controller.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long FLOOD_DATAGRAMS = 100000;
constexpr long WINDOW = 32;
constexpr size_t FILE_SIZE = 4u << 20;
const char* const NAME = "bench.bin";

// The controller's side of a download: answers "LOAD\r" with its trigger
// '!', then acknowledges every packet until the terminal reports the time.
// Returns the number of packets acknowledged, -1 on failure.
long serve_download(UdpController& controller, PtyChild& terminal) {
    terminal.forget();
    terminal.type(e2e::keys::f(9));
    char packet[2048];
    long n = controller.receive(packet, sizeof packet, 5000);
    if (n != 5 || std::string(packet, 5) != "LOAD\r") return -1;
    controller.send("\r\nReady to receive a file!\r\n", 28);
    if (!terminal.wait_for("Input filename:", 5000)) return -1;
    terminal.type(std::string(NAME) + "\r");
    long packets = 0;
    auto last = Clock::now();
    for (;;) {
        n = controller.receive(packet, sizeof packet, 5);
        if (n == 260) {
            controller.send("\x06", 1);
            ++packets;
            last = Clock::now();
        }
        if (terminal.read_some(0) > 0 && terminal.kept().find(" seconds") != std::string::npos &&
            terminal.kept().find("Transfer time is: ") != std::string::npos)
            return packets;
        if (Clock::now() - last > std::chrono::seconds(10)) return -1;
    }
}

long read_count(const std::string& path) {
    std::ifstream in(path);
    long v = -1;
    in >> v;
    return v;
}

void memory_benchmark(const bench::Options&, bench::Table& table) {
    e2e::TempDir work;
    std::string content(FILE_SIZE, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + (i >> 9));
    work.write(NAME, content);
    const std::string count_file = work.file("allocations");

    UdpController controller;
    PtyChild terminal(
        {TAVREL_BIN, "-s:127.0.0.1", "-p:" + std::to_string(controller.port())}, work.path(),
        {std::string("LD_PRELOAD=") + ALLOC_COUNT_LIB, "TAVREL_ALLOC_COUNT_FILE=" + count_file});
    if (!terminal.wait_for("[UDP]Connect to", 5000) ||
        !terminal.wait_for("[Begin Key Thread...]", 5000)) {
        std::fprintf(stderr, "memory: the terminal did not start\n");
        return;
    }
    terminal.drain_quiet(200);
    long start_hwm = proc_status_kb(terminal.pid(), "VmHWM");
    kill(terminal.pid(), SIGUSR1); // start-up is over: count from here
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    terminal.type("x");
    if (!controller.await_peer(5000)) {
        std::fprintf(stderr, "memory: the terminal sent nothing\n");
        return;
    }
    const std::string datagram = text_datagram();
    terminal.drain_quiet(100);
    FloodResult f = flood(controller, terminal, datagram, FLOOD_DATAGRAMS, WINDOW);
    long packets = serve_download(controller, terminal);
    for (const std::string& key : {e2e::keys::alt('d'), e2e::keys::alt('t'), std::string("abc")})
        terminal.type(key);
    char reply[2048];
    int answered = 0;
    while (controller.receive(reply, sizeof reply, 1000) > 0 && ++answered < 5) {
    }
    terminal.drain_quiet(100);

    kill(terminal.pid(), SIGUSR2);
    long allocations = -1;
    for (int i = 0; i < 200 && allocations < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        allocations = read_count(count_file);
    }
    if (allocations < 0)
        std::fprintf(stderr, "memory: no count from the allocation counter (%s not loaded?)\n",
                     ALLOC_COUNT_LIB);
    long hwm = proc_status_kb(terminal.pid(), "VmHWM");
    long anon = proc_status_kb(terminal.pid(), "RssAnon");
    long file = proc_status_kb(terminal.pid(), "RssFile");
    terminal.type(e2e::keys::alt('x'));
    terminal.wait_exit(5000);
    bool complete =
        f.lost == 0 && packets == static_cast<long>(FILE_SIZE / 256 + 1) && answered == 5;
    if (!complete)
        std::fprintf(stderr, "memory: session incomplete (lost %ld, packets %ld, answers %d)\n",
                     f.lost, packets, answered);

    // The goals' figures only from a whole session, and a count only when
    // there is one: otherwise they are not measured.
    const char* const name = "memory session";
    if (complete)
        table.add(name, "peak RSS (VmHWM)", hwm / 1024.0, "MiB",
                  "flood + 4 MiB download + keys; target < 4 MiB");
    table.add(name, "peak RSS after start-up", start_hwm / 1024.0, "MiB", "before the session");
    table.add(name, "RSS of files (code)", file / 1024.0, "MiB", "at the end");
    table.add(name, "RSS anonymous (data, stacks)", anon / 1024.0, "MiB", "at the end");
    if (complete && allocations >= 0)
        table.add(name, "allocations after start-up", static_cast<double>(allocations), "count",
                  "malloc family + operator new; target 0");
}

} // namespace

TAVREL_BENCHMARK("memory", memory_benchmark);
