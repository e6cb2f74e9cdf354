// The answering end of the stop-and-wait limit that bench/windows-figures
// measures tavrel-ping-pong.exe with: one byte back for each datagram, timed
// from the first datagram to the last, as the simulator times a download.
// A Linux program, so that the limit has the same native answerer on the
// other side as tavrel.exe has in the simulator.
//
//   ping_pong_answer COUNT    prints "port N", then "answered COUNT US"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    long count = std::atol(argv[1]);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof me;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&me), &length) != 0)
        return 1;
    std::printf("port %d\n", ntohs(me.sin_port));
    std::fflush(stdout);
    char packet[512];
    std::chrono::steady_clock::time_point first;
    for (long i = 0; i < count; ++i) {
        sockaddr_in from{};
        length = sizeof from;
        if (recvfrom(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length) < 0)
            return 1;
        if (i == 0) first = std::chrono::steady_clock::now();
        sendto(fd, "\x06", 1, 0, reinterpret_cast<sockaddr*>(&from), length);
    }
    auto took = std::chrono::steady_clock::now() - first;
    std::printf("answered %ld %lld\n", count,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    return 0;
}
