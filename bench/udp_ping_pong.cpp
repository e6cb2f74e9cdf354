/*
 * Measures stop-and-wait round trips over loopback between two processes. Two sockets are
 * connected to each other before fork, so both processes inherit them. The child answers the
 * warm-up and then the measured exchanges, and writes an AnswererReport to a pipe. The parent
 * sends, times its own thread's CPU over the measured part, and reads the report to combine both
 * ends.
 */
#include "udp_ping_pong.h"

#include "cpu_pin.h"
#include "cpu_time.h"
#include "loopback_socket.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Answered {
    int count = 0;
    std::chrono::steady_clock::time_point first, last; // arrivals
};

// Answers each 260-byte datagram with one byte, `total` times.
Answered answer(int fd, int total) {
    // Stops at the first datagram that is not exactly 260 bytes, or at an error; count holds only
    // the datagrams answered.
    unsigned char packet[2048];
    const unsigned char ack = 0x06;
    Answered a;
    for (int i = 0; i < total; ++i) {
        if (recv(fd, packet, sizeof packet, 0) != 260) break;
        a.last = std::chrono::steady_clock::now();
        if (a.count++ == 0) a.first = a.last;
        send(fd, &ack, 1, 0);
    }
    return a;
}

struct AnswererReport {
    uint64_t cpu_ns;
    double seconds; // first datagram to the last
    int count;
};

} // namespace

PingPong udp_ping_pong(int round_trips, int sender_cpu, int answerer_cpu) {
    sockaddr_in a, b;
    int sender = loopback_udp_socket(&a);
    int answerer = loopback_udp_socket(&b);
    // Each socket is connected to the other's address, so plain send and recv suffice and
    // datagrams from other senders are dropped.
    connect(sender, reinterpret_cast<sockaddr*>(&b), sizeof b);
    connect(answerer, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int cpu_pipe[2];
    if (pipe(cpu_pipe) != 0) return {0, 0, 0};
    const int warm_up = 1000;

    pid_t child = fork();
    if (child == 0) {
        pin_to_cpu(0, answerer_cpu);
        answer(answerer, warm_up);
        uint64_t start = thread_cpu_ns();
        Answered answered = answer(answerer, round_trips);
        AnswererReport report = {
            thread_cpu_ns() - start,
            std::chrono::duration<double>(answered.last - answered.first).count(), answered.count};
        // The struct goes through the pipe as raw bytes; both ends run the same binary, so the
        // layout matches.
        ssize_t ignored = write(cpu_pipe[1], &report, sizeof report);
        (void)ignored;
        _exit(0);
    }
    pin_to_cpu(0, sender_cpu);
    unsigned char packet[260];
    std::memset(packet, 0x5A, sizeof packet);
    unsigned char reply[2048];
    uint64_t cpu_start = 0;
    for (int i = 0; i < warm_up + round_trips; ++i) {
        // CPU time is counted from the first measured exchange; the 1000 warm-up exchanges are
        // left out.
        if (i == warm_up) cpu_start = thread_cpu_ns();
        send(sender, packet, sizeof packet, 0);
        if (recv(sender, reply, sizeof reply, 0) != 1) break;
    }
    uint64_t sender_cpu_used = thread_cpu_ns() - cpu_start;
    pin_to_cpu(0, ANY_CPU);
    AnswererReport report = {0, 0, 0};
    // A short read zeroes the report, which makes the rate and the answerer's CPU 0.
    if (read(cpu_pipe[0], &report, sizeof report) != sizeof report) report = {0, 0, 0};
    uint64_t answerer_cpu_used = report.cpu_ns;
    // round_trips - 1 intervals from the first datagram to the last.
    double seconds = report.count == round_trips ? report.seconds : 0;
    waitpid(child, nullptr, 0);
    close(cpu_pipe[0]);
    close(cpu_pipe[1]);
    close(sender);
    close(answerer);
    // Example: 10000 round trips over 0.5 s give 9999 / 0.5 = 19998 per second; both CPU figures
    // are divided by round_trips.
    return {seconds > 0 ? (round_trips - 1) / seconds : 0,
            static_cast<double>(sender_cpu_used + answerer_cpu_used) / round_trips,
            static_cast<double>(sender_cpu_used) / round_trips};
}
