#include "net.h"

#include <cstdio>
#include <cstring>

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
    int fd = os_udp_socket();
    if (fd < 0) {
        std::fprintf(stderr, "tavrel-sim: socket: %s\n", os_net_error_text().c_str());
        return -1;
    }
    // Lets the reply-to command reach a broadcast address on purpose.
    os_allow_broadcast(fd);
    if (!os_bind(fd, want)) {
        std::fprintf(stderr, "tavrel-sim: bind %s:%d: %s\n", addr.c_str(), port,
                     os_net_error_text().c_str());
        os_close_socket(fd);
        return -1;
    }
    os_local_address(fd, bound);
    // Lets a socket connected to the terminal share the port (open_peer_udp).
    // Set after the bind: no other program's socket, and no socket bound to
    // any free port, can have joined it by then.
    os_share_port(fd);
    return fd;
}

int open_peer_udp(const sockaddr_in& bound, const sockaddr_in& peer) {
    int fd = os_udp_socket();
    if (fd < 0) return -1;
    if (!os_share_port(fd) || !os_bind(fd, bound) || !os_connect(fd, peer)) {
        os_close_socket(fd);
        return -1;
    }
    return fd;
}

bool local_address_towards(const sockaddr_in& to, in_addr& out) {
    int fd = os_udp_socket();
    if (fd < 0) return false;
    sockaddr_in local{};
    bool ok = os_connect(fd, to) && os_local_address(fd, local);
    if (ok) out = local.sin_addr;
    os_close_socket(fd);
    return ok;
}
