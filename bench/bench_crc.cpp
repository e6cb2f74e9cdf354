// The CRC-16 of a download packet (258 bytes checked, 260 sent) by the two
// routines the terminal has: tables, and carry-less multiplication where the
// processor has it. Measured twice:
//   - in a tight loop, packet after packet, where the tables stay in the cache;
//   - as a download computes it: one packet, then a wait for the answer of a
//     second process (a one-byte datagram back over a local socket), with
//     both processes on one CPU so that the other one runs between packets.
//     The figure is the sender's CPU time per packet, CRC and socket calls
//     together; the two routines' runs alternate (A B B A ...) because the
//     machine drifts within minutes.
#include <algorithm>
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
    waitpid(answerer, nullptr, 0);
    return start == 0 ? -1 : static_cast<double>(spent) / EXCHANGED_PACKETS;
}

void crc_benchmark(const bench::Options& options, bench::Table& table) {
    const char* name = "crc16-260";
    if (!crc16_clmul_available()) {
        table.add(name, "carry-less multiplication", 0, "", "not on this processor");
        return;
    }
    std::vector<double> tight_table, tight_clmul;
    for (int run = 0; run < options.runs; ++run) {
        tight_table.push_back(tight_ns(crc16_by_table));
        tight_clmul.push_back(tight_ns(crc16_by_clmul));
    }
    table.add(name, "tight loop, tables", bench::median(tight_table), "ns/packet",
              bench::spread(tight_table));
    table.add(name, "tight loop, carry-less", bench::median(tight_clmul), "ns/packet",
              bench::spread(tight_clmul));

    std::vector<double> sent_table, sent_clmul;
    const int cpu = 0; // both ends on one CPU: the answerer runs between packets
    for (int run = 0; run < options.runs; ++run) {
        bool table_first = run % 2 == 0; // A B, B A, A B, ...
        double first = exchanged_ns(table_first ? crc16_by_table : crc16_by_clmul, cpu);
        double second = exchanged_ns(table_first ? crc16_by_clmul : crc16_by_table, cpu);
        if (first < 0 || second < 0) {
            table.add(name, "with an answer awaited", 0, "", "the socket pair failed");
            table.fail();
            return;
        }
        sent_table.push_back(table_first ? first : second);
        sent_clmul.push_back(table_first ? second : first);
    }
    double by_table = bench::median(sent_table);
    double by_clmul = bench::median(sent_clmul);
    table.add(name, "answer awaited, tables", by_table, "ns CPU/packet", bench::spread(sent_table));
    table.add(name, "answer awaited, carry-less", by_clmul, "ns CPU/packet",
              bench::spread(sent_clmul));
    table.add(name, "carry-less saves", 100.0 * (by_table - by_clmul) / by_table, "%",
              "of the sender's CPU time per packet");
}

} // namespace

TAVREL_BENCHMARK("crc16-260", crc_benchmark);
