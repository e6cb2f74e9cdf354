// Download throughput: the terminal (under a pty, as an operator runs it)
// sends a 4 MiB file to the simulator on loopback, and the same run measures
// two limits: the raw stop-and-wait UDP rate that bounds any such transfer
// here (a 260-byte datagram answered by one byte between two plain
// processes), and the least a download can do against the same simulator: a
// minimal C-style sender (bench/minimal_peer.cpp, "send") doing the same job
// (LOAD, the '!', the information packet, each block with its CRC, each
// answer read with a time-out). All are measured with the two ends where the
// scheduler puts them, on one CPU and on two CPUs, in elapsed time and in CPU
// time used, and timed the same way: by the answering end, from the first
// packet it received to the last (the simulator reports it for a download).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench.h"
#include "cpu_pin.h"
#include "cpu_time.h"
#include "harness.h"
#include "udp_ping_pong.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t FILE_SIZE = 4u << 20;
constexpr int BLOCKS = FILE_SIZE / 256;
const char* const NAME = "bench.bin";
const char* const MINIMAL_NAME = "minimal.bin"; // the same bytes, sent by the minimal sender

std::string file_content() {
    std::string s(FILE_SIZE, '\0');
    uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// The simulator's time from the first to the last packet of the latest
// download of `name`, in seconds; negative when it has none.
double responder_seconds(e2e::Sim& sim, long* packets, const char* name = NAME) {
    const std::string tag = std::string("timed ") + name + " ";
    std::string events = sim.events();
    size_t at = events.rfind(tag);
    if (at == std::string::npos) return -1;
    long long us = 0;
    if (std::sscanf(events.c_str() + at + tag.size(), "%ld packets %lld us", packets, &us) != 2)
        return -1;
    return us / 1e6;
}

// One download; returns the simulator's time from its first packet to its
// last in seconds, or a negative number when it failed.
double one_download(e2e::Terminal& terminal, e2e::Sim& sim, int nth) {
    size_t mark = terminal.mark();
    terminal.type(e2e::keys::f(9)); // no program set: the terminal asks for the name
    if (!terminal.wait_for("Input filename:", 5000ms, mark)) return -1;
    std::this_thread::sleep_for(50ms);
    terminal.type(std::string(NAME) + "\r");
    const std::string heading = "Transfer time is: ";
    if (!terminal.wait_for(heading, 120000ms, mark)) return -1;
    if (!terminal.wait_for(" seconds", 1000ms, mark)) return -1;
    if (!sim.wait_event(std::string("timed ") + NAME, 5000ms, nth)) return -1;
    long packets = 0;
    double seconds = responder_seconds(sim, &packets);
    if (packets != BLOCKS + 1) return -1;
    return seconds;
}

struct MinimalRun {
    double seconds = -1; // the simulator's time, first packet to last
    uint64_t cpu_ns = 0; // the sender's CPU time
};

// One download by the minimal sender on `cpu`, from the directory `dir`.
MinimalRun minimal_download(e2e::Sim& sim, const std::string& dir, int cpu, int nth) {
    MinimalRun run;
    pid_t child = fork();
    if (child == 0) {
        pin_to_cpu(0, cpu);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::string port = std::to_string(sim.port());
        execl(TAVREL_MINIMAL_BIN, TAVREL_MINIMAL_BIN, "send", port.c_str(), MINIMAL_NAME,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return run;
    run.cpu_ns =
        static_cast<uint64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000u +
        static_cast<uint64_t>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000u;
    if (!sim.wait_event(std::string("timed ") + MINIMAL_NAME, 5000ms, nth)) return run;
    long packets = 0;
    double seconds = responder_seconds(sim, &packets, MINIMAL_NAME);
    if (packets == BLOCKS + 1) run.seconds = seconds;
    return run;
}

struct Placement {
    const char* name;
    int terminal_cpu, sim_cpu; // ANY_CPU: where the scheduler puts it
};

// Other work on the machine slows single runs at random: every figure is
// taken over several runs, the two measurements interleaved, and shown as
// the median and as the best run. The ratio compares medians.
void measure(const Placement& place, const bench::Options& options, e2e::Terminal& terminal,
             e2e::Sim& sim, const std::string& dir, int* downloads, int* minimal_downloads,
             bench::Table& table) {
    pin_to_cpu(terminal.pid(), place.terminal_cpu);
    pin_to_cpu(sim.pid(), place.sim_cpu);
    std::vector<double> limit, limit_cpu, sender_cpu, packets, packet_cpu, terminal_cpu, paired;
    std::vector<double> minimal, minimal_cpu, to_minimal;
    for (int i = 0; i < options.runs; ++i) {
        MinimalRun m = minimal_download(sim, dir, place.terminal_cpu, ++*minimal_downloads);
        if (m.seconds <= 0) {
            std::fprintf(stderr, "download: minimal sender run %d failed\n", *minimal_downloads);
            return;
        }
        minimal.push_back(BLOCKS / m.seconds);
        minimal_cpu.push_back(static_cast<double>(m.cpu_ns) / (BLOCKS + 1));
        PingPong p = udp_ping_pong(20000, place.terminal_cpu, place.sim_cpu);
        if (p.rate <= 0) {
            std::fprintf(stderr, "download: UDP ping-pong run failed\n");
            return;
        }
        limit.push_back(p.rate);
        limit_cpu.push_back(p.cpu_ns_each);
        sender_cpu.push_back(p.sender_cpu_ns);
        uint64_t terminal_before = process_cpu_ns(terminal.pid());
        uint64_t sim_before = process_cpu_ns(sim.pid());
        double s = one_download(terminal, sim, ++*downloads);
        uint64_t terminal_used = process_cpu_ns(terminal.pid()) - terminal_before;
        uint64_t cpu_used = terminal_used + process_cpu_ns(sim.pid()) - sim_before;
        if (s <= 0) {
            std::fprintf(stderr, "download: run %d failed\n", *downloads);
            return;
        }
        packets.push_back(BLOCKS / s); // BLOCKS intervals from the first packet to the last
        paired.push_back(packets.back() / limit.back());
        to_minimal.push_back(packets.back() / minimal.back());
        packet_cpu.push_back(static_cast<double>(cpu_used) / (BLOCKS + 1));
        terminal_cpu.push_back(static_cast<double>(terminal_used) / (BLOCKS + 1));
    }
    auto best = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    const double blocks_per_packet = static_cast<double>(BLOCKS) / (BLOCKS + 1);
    const std::string b = std::string("download 4 MiB, ") + place.name;
    table.add(b, "udp round trips/s, median", bench::median(limit), "1/s",
              "260 B out, 1 B back, two plain processes");
    table.add(b, "udp round trips/s, best", best(limit), "1/s");
    table.add(b, "blocks/s, median", bench::median(packets) * blocks_per_packet, "1/s",
              "terminal under a pty -> simulator");
    table.add(b, "blocks/s, best", best(packets) * blocks_per_packet, "1/s");
    table.add(b, "MB/s, median", bench::median(packets) * blocks_per_packet * 256 / 1e6, "MB/s");
    table.add(b, "packets/s / round trips/s", bench::median(paired), "ratio",
              "median of run-by-run ratios; target >= 0.8; " + bench::spread(paired));
    table.add(b, "minimal sender blocks/s, median", bench::median(minimal) * blocks_per_packet,
              "1/s", "bench/minimal_peer.cpp send -> the same simulator");
    table.add(b, "packets/s / minimal sender's", bench::median(to_minimal), "ratio",
              "median of run-by-run ratios; target >= 0.95; " + bench::spread(to_minimal));
    table.add(b, "CPU per packet, minimal sender", bench::median(minimal_cpu) / 1000, "us",
              "the terminal's own: below");
    table.add(b, "CPU per round trip, both ends", bench::median(limit_cpu) / 1000, "us");
    table.add(b, "CPU per round trip, sender", bench::median(sender_cpu) / 1000, "us");
    table.add(b, "CPU per packet, both ends", bench::median(packet_cpu) / 1000, "us",
              "terminal + simulator");
    table.add(b, "CPU per packet, terminal", bench::median(terminal_cpu) / 1000, "us");
    table.add(b, "CPU round trip / CPU packet",
              bench::median(limit_cpu) / bench::median(packet_cpu), "ratio",
              "the same comparison in work done");
}

// The same comparison with the two ends where the scheduler puts them, both
// on one CPU (all the work of a packet, nothing of the wake-ups across CPUs)
// and on two CPUs (the wake-ups across CPUs, which on a virtual machine can
// outweigh everything else).
void download_benchmark(const bench::Options& options, bench::Table& table) {
    e2e::TempDir work;
    const std::string content = file_content();
    work.write(NAME, content);
    work.write(MINIMAL_NAME, content);
    e2e::Sim sim({"--no-echo"}, "127.0.0.1", 0, false);
    if (sim.port() == 0) {
        std::fprintf(stderr, "download: the simulator did not start\n");
        return;
    }
    e2e::Terminal terminal({"-s:127.0.0.1", "-p:" + std::to_string(sim.port())}, work.path());
    if (!terminal.wait_for("[UDP]Connect to") || !terminal.wait_for("[Begin Key Thread...]")) {
        std::fprintf(stderr, "download: the terminal did not start\n");
        return;
    }
    std::this_thread::sleep_for(100ms);

    std::vector<Placement> placements = {{"scheduler", ANY_CPU, ANY_CPU}, {"one CPU", 0, 0}};
    if (cpu_count() >= 2) placements.push_back({"two CPUs", 0, 1});
    int downloads = 0, minimal_downloads = 0;
    for (auto& place : placements)
        measure(place, options, terminal, sim, work.path(), &downloads, &minimal_downloads, table);

    terminal.type(e2e::keys::alt('x'));
    terminal.wait_exit();
    if (sim.saved(NAME) != content) std::fprintf(stderr, "download: saved copy differs\n");
    if (sim.saved(MINIMAL_NAME) != content)
        std::fprintf(stderr, "download: the minimal sender's saved copy differs\n");
}

} // namespace

TAVREL_BENCHMARK("download", download_benchmark);
