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

// Answers each 260-byte datagram with one byte, `total` times.
void answer(int fd, int total) {
    unsigned char packet[2048];
    const unsigned char ack = 0x06;
    for (int i = 0; i < total; ++i) {
        if (recv(fd, packet, sizeof packet, 0) != 260) break;
        send(fd, &ack, 1, 0);
    }
}

} // namespace

PingPong udp_ping_pong(int round_trips, int sender_cpu, int answerer_cpu) {
    sockaddr_in a, b;
    int sender = loopback_udp_socket(&a);
    int answerer = loopback_udp_socket(&b);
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
        answer(answerer, round_trips);
        uint64_t used = thread_cpu_ns() - start;
        ssize_t ignored = write(cpu_pipe[1], &used, sizeof used);
        (void)ignored;
        _exit(0);
    }
    pin_to_cpu(0, sender_cpu);
    unsigned char packet[260];
    std::memset(packet, 0x5A, sizeof packet);
    unsigned char reply[2048];
    auto start = std::chrono::steady_clock::now();
    uint64_t cpu_start = 0;
    for (int i = 0; i < warm_up + round_trips; ++i) {
        if (i == warm_up) {
            start = std::chrono::steady_clock::now();
            cpu_start = thread_cpu_ns();
        }
        send(sender, packet, sizeof packet, 0);
        if (recv(sender, reply, sizeof reply, 0) != 1) break;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t sender_cpu_used = thread_cpu_ns() - cpu_start;
    pin_to_cpu(0, ANY_CPU);
    uint64_t answerer_cpu_used = 0;
    if (read(cpu_pipe[0], &answerer_cpu_used, sizeof answerer_cpu_used) != sizeof answerer_cpu_used)
        answerer_cpu_used = 0;
    waitpid(child, nullptr, 0);
    close(cpu_pipe[0]);
    close(cpu_pipe[1]);
    close(sender);
    close(answerer);
    return {round_trips / seconds,
            static_cast<double>(sender_cpu_used + answerer_cpu_used) / round_trips,
            static_cast<double>(sender_cpu_used) / round_trips};
}
