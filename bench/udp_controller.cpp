/*
 * Stands in for the controller with one UDP socket on loopback. await_peer connects it to the
 * first sender it hears, so send and receive then deal with that peer alone. flood and
 * screen_bytes_of send datagrams while reading a PtyChild, and measure by what the program prints
 * on its screen.
 */
#include "udp_controller.h"

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback_socket.h"
#include "pty_child.h"

using Clock = std::chrono::steady_clock;

UdpController::UdpController() {
    sockaddr_in a;
    fd_ = loopback_udp_socket(&a);
    if (fd_ >= 0) port_ = ntohs(a.sin_port);
}

UdpController::~UdpController() {
    if (fd_ >= 0) close(fd_);
}

bool UdpController::await_peer(int limit_ms) {
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, limit_ms) <= 0) return false;
    char buffer[2048];
    sockaddr_in from = {};
    socklen_t length = sizeof from;
    if (recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) < 0)
        return false;
    // Connecting sends to the peer by default and makes the socket accept datagrams only from that
    // address.
    return connect(fd_, reinterpret_cast<sockaddr*>(&from), length) == 0;
}

void UdpController::send(const void* bytes, size_t length) {
    // Only EINTR and ENOBUFS are retried; any other error drops the datagram.
    while (::send(fd_, bytes, length, 0) < 0 && (errno == EINTR || errno == ENOBUFS)) {
    }
}

long UdpController::receive(void* buffer, size_t capacity, int limit_ms) {
    struct pollfd p = {fd_, POLLIN, 0};
    // Returns -1 on a time-out or a poll error; an error from recv comes back as its own -1.
    if (poll(&p, 1, limit_ms) <= 0) return -1;
    return recv(fd_, buffer, capacity, 0);
}

std::string text_datagram() {
    std::string text;
    int c = 0;
    while (text.size() < 1024) {
        // Each 80-byte line is 78 printable characters, cycling through the 95 from ' ' to '~',
        // then "\r\n". 1024 bytes make 12 full lines plus 64 characters.
        if (text.size() % 80 == 78) {
            text += "\r\n";
        } else {
            text += static_cast<char>(' ' + c % 95);
            ++c;
        }
    }
    text.resize(1024);
    return text;
}

size_t screen_bytes_of(UdpController& controller, PtyChild& screen, const std::string& datagram,
                       int samples) {
    // Drops up to 100 ms of earlier output so it is not counted in the first sample.
    screen.drain_quiet(100);
    size_t total = 0;
    for (int i = 0; i < samples; ++i) {
        controller.send(datagram.data(), datagram.size());
        total += screen.drain_quiet(20, 2000);
    }
    // The average is returned only when the total divides evenly: 3 samples totalling 3300 give
    // 1100, and 3301 gives 0.
    return total % static_cast<size_t>(samples) ? 0 : total / static_cast<size_t>(samples);
}

FloodResult flood(UdpController& controller, PtyChild& screen, const std::string& datagram,
                  long count, long window) {
    FloodResult r;
    // Counted by line feeds, which only the datagrams' text holds: a program
    // that sets its colour once around several datagrams shows fewer bytes
    // than one that sets it around each.
    const uint64_t each = static_cast<uint64_t>(std::count(datagram.begin(), datagram.end(), '\n'));
    // Example: text_datagram holds 12 line feeds, so 1000 datagrams expect 12000.
    const uint64_t expected = static_cast<uint64_t>(count) * each;
    uint64_t arrived = 0;
    long sent = 0;
    auto start = Clock::now();
    auto last_arrival = start;
    while (arrived < expected) {
        // shown counts only whole datagrams seen. With window 4 and shown 10, sending goes on
        // until sent reaches 14.
        long shown = static_cast<long>(arrived / each);
        while (sent < count && sent - shown < window) {
            controller.send(datagram.data(), datagram.size());
            ++sent;
        }
        size_t line_feeds = 0;
        // A read that does not wait comes first, so a busy screen is drained without a poll each
        // time. Only when nothing is waiting does the next read wait up to 100 ms.
        long n = screen.read_some(0, false, &line_feeds);
        if (n > 0) {
            arrived += line_feeds;
            r.screen_bytes += static_cast<uint64_t>(n);
            last_arrival = Clock::now();
            continue;
        }
        if (n < 0) break;
        n = screen.read_some(100, false, &line_feeds);
        if (n > 0) {
            arrived += line_feeds;
            r.screen_bytes += static_cast<uint64_t>(n);
            last_arrival = Clock::now();
        } else if (n < 0 || Clock::now() - last_arrival > std::chrono::seconds(1)) {
            break;
        }
    }
    r.seconds = std::chrono::duration<double>(last_arrival - start).count();
    r.datagrams = sent;
    // Partly shown datagrams count as lost through the integer division.
    r.lost = count - static_cast<long>(arrived / each);
    return r;
}
