// What the CRC-16 costs a download packet (258 bytes checked, 260 sent):
//   - in a tight loop, packet after packet, where its tables stay in the
//     cache;
//   - as a download computes it: one packet, then a wait for the answer of a
//     second process (a one-byte datagram back over a local socket), both
//     processes on one CPU so that the other one runs between packets. The
//     figure is the sender's CPU time per packet, socket calls included,
//     with the CRC and without it; the two kinds of run alternate (A B B A
//     ...) because the machine drifts within minutes.
// A faster CRC (carry-less multiplication: 53 ns instead of 202 ns in the
// tight loop) was measured here at 0.4 to 1.8 % of the sender's CPU time per
// packet, inside the spread of the runs, and is not kept.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench.h"
#include "cpu_pin.h"
#include "cpu_time.h"
#include "download/crc16.h"

namespace {

constexpr size_t PACKET = 260;
constexpr size_t CHECKED = 258;
constexpr int TIGHT_PACKETS = 200000;
constexpr int EXCHANGED_PACKETS = 20000;

using Crc = uint16_t (*)(const uint8_t*, size_t);

uint16_t no_crc(const uint8_t*, size_t) {
    return 0;
}

// A packet as a download fills it: a block number and data that changes
// from block to block.
void fill(uint8_t* packet, int block) {
    packet[0] = static_cast<uint8_t>(block);
    packet[1] = static_cast<uint8_t>(~block);
    for (size_t i = 2; i < CHECKED; ++i) packet[i] = static_cast<uint8_t>(i * 7 + block);
}

double tight_ns(Crc crc) {
    uint8_t packet[PACKET];
    unsigned sink = 0;
    uint64_t start = thread_cpu_ns();
    for (int block = 0; block < TIGHT_PACKETS; ++block) {
        fill(packet, block);
        sink += crc(packet, CHECKED);
    }
    uint64_t spent = thread_cpu_ns() - start;
    // The fill alone, so that only the CRC is counted.
    start = thread_cpu_ns();
    for (int block = 0; block < TIGHT_PACKETS; ++block) {
        fill(packet, block);
        sink += packet[block % CHECKED];
    }
    uint64_t fill_only = thread_cpu_ns() - start;
    if (sink == 1) std::puts(""); // keeps the loops
    return static_cast<double>(spent - std::min(spent, fill_only)) / TIGHT_PACKETS;
}

// The sender's CPU time per packet: fill, CRC, send, wait for the answer.
double exchanged_ns(Crc crc, int cpu) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0) return -1;
    pid_t answerer = fork();
    if (answerer == 0) {
        close(pair[0]);
        uint8_t packet[PACKET];
        const uint8_t ack = 0x06;
        while (recv(pair[1], packet, sizeof packet, 0) > 0)
            if (send(pair[1], &ack, 1, 0) != 1) break;
        _exit(0);
    }
    close(pair[1]);
    if (cpu >= 0) {
        pin_to_cpu(0, cpu);
        pin_to_cpu(answerer, cpu);
    }
    uint8_t packet[PACKET];
    uint8_t answer;
    uint64_t start = 0;
    for (int block = -100; block < EXCHANGED_PACKETS; ++block) { // 100 to warm up
        if (block == 0) start = thread_cpu_ns();
        fill(packet, block);
        uint16_t value = crc(packet, CHECKED);
        packet[CHECKED] = static_cast<uint8_t>(value >> 8);
        packet[CHECKED + 1] = static_cast<uint8_t>(value);
        if (send(pair[0], packet, PACKET, 0) != static_cast<ssize_t>(PACKET) ||
            recv(pair[0], &answer, 1, 0) != 1) {
            start = 0;
            break;
        }
    }
    uint64_t spent = thread_cpu_ns() - start;
    if (cpu >= 0) pin_to_cpu(0, ANY_CPU);
    close(pair[0]);
    kill(answerer, SIGKILL); // a datagram socket has no end of input to see
    waitpid(answerer, nullptr, 0);
    return start == 0 ? -1 : static_cast<double>(spent) / EXCHANGED_PACKETS;
}

void crc_benchmark(const bench::Options& options, bench::Table& table) {
    const char* name = "crc16-260";
    std::vector<double> tight;
    for (int run = 0; run < options.runs; ++run) tight.push_back(tight_ns(crc16));
    table.add(name, "tight loop", bench::median(tight), "ns/packet", bench::spread(tight));

    std::vector<double> with_crc, without_crc;
    const int cpu = 0; // both ends on one CPU: the answerer runs between packets
    for (int run = 0; run < options.runs; ++run) {
        bool crc_first = run % 2 == 0; // A B, B A, A B, ...
        double first = exchanged_ns(crc_first ? crc16 : no_crc, cpu);
        double second = exchanged_ns(crc_first ? no_crc : crc16, cpu);
        if (first < 0 || second < 0) {
            table.add(name, "answer awaited", 0, "", "the socket pair failed");
            table.fail();
            return;
        }
        with_crc.push_back(crc_first ? first : second);
        without_crc.push_back(crc_first ? second : first);
    }
    double with = bench::median(with_crc);
    double without = bench::median(without_crc);
    table.add(name, "answer awaited, with the CRC", with, "ns CPU/packet", bench::spread(with_crc));
    table.add(name, "answer awaited, without", without, "ns CPU/packet",
              bench::spread(without_crc));
    table.add(name, "the CRC's share", 100.0 * (with - without) / with, "%",
              "of the sender's CPU time per packet");
}

} // namespace

TAVREL_BENCHMARK("crc16-260", crc_benchmark);
