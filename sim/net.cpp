#include "net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

std::string to_string(const sockaddr_in& addr) {
    char ip[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
    return std::string(ip) + ':' + std::to_string(ntohs(addr.sin_port));
}

bool parse_ipv4(const std::string& text, int port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    return port >= 0 && port <= 65535 && inet_pton(AF_INET, text.c_str(), &out.sin_addr) == 1;
}

bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

int open_udp(const std::string& addr, int port, sockaddr_in& bound) {
    sockaddr_in want{};
    if (!parse_ipv4(addr, port, want)) {
        std::fprintf(stderr, "tavrel-sim: bad address %s\n", addr.c_str());
        return -1;
    }
    // A blocking socket: the calls that must not wait say MSG_DONTWAIT, and a
    // download waits for its next packet in the receive itself.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("tavrel-sim: socket");
        return -1;
    }
    int one = 1;
    // Lets the reply-to command reach a broadcast address on purpose.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&want), sizeof want) != 0) {
        std::fprintf(stderr, "tavrel-sim: bind %s:%d: %s\n", addr.c_str(), port,
                     std::strerror(errno));
        close(fd);
        return -1;
    }
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    // Lets a socket connected to the terminal share the port (open_peer_udp).
    // Set after the bind: no other program's socket, and no socket bound to
    // any free port, can have joined it by then.
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    return fd;
}

int open_peer_udp(const sockaddr_in& bound, const sockaddr_in& peer) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool local_address_towards(const sockaddr_in& to, in_addr& out) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
            out = local.sin_addr;
            ok = true;
        }
    }
    close(fd);
    return ok;
}
