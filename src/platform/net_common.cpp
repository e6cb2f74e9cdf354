// Connecting and binding a UDP socket, the same with BSD sockets and
// Winsock.
#include "platform/net_common.h"

#ifndef _WIN32
#include <sys/socket.h>
#endif

#include <cstring>

namespace {

#ifdef _WIN32
// Gives the system's socket type back from the wider PlatSocket.
SOCKET native(PlatSocket s) {
    return static_cast<SOCKET>(s);
}
#else
int native(PlatSocket s) {
    return static_cast<int>(s);
}
#endif

} // namespace

sockaddr_in make_address(uint32_t address, uint16_t port) {
    sockaddr_in a;
    // Zeroing first leaves the padding and any system-specific fields at zero.
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    // The port is converted to network order here; the address is taken as already in network
    // order.
    a.sin_port = htons(port);
    a.sin_addr.s_addr = address;
    return a;
}

int plat_connect(PlatSocket s, uint32_t address, uint16_t port) {
    sockaddr_in a = make_address(address, port);
    return connect(native(s), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : net_fail();
}

int plat_bind_any(PlatSocket s, uint16_t port) {
    sockaddr_in a = make_address(htonl(INADDR_ANY), port);
    if (bind(native(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return net_fail();
    // Reached only after a successful bind.
    net_after_bind(s);
    return 0;
}
