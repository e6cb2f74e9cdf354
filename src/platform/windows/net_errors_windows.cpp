// The meaning of a Winsock error code. A UDP socket connected to a port
// where nothing listens gets WSAECONNRESET from its next receive (wine gives
// WSAECONNREFUSED), and one whose datagram drew a "time exceeded"
// WSAENETRESET; Windows gives a UDP socket no other ICMP answer. Its
// WSAEMSGSIZE is a datagram longer than the buffer, nothing else.
#include <winsock2.h>

#include "platform/platform.h"

PlatNetFailure plat_net_failure_kind(int code) {
    switch (code) {
    case WSAECONNRESET:
    case WSAENETRESET:
    case WSAECONNREFUSED:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAEHOSTDOWN:
    case WSAENETDOWN:
    case PLAT_PATH_MTU: return PLAT_NET_UNREACHABLE;
    case WSAEWOULDBLOCK:
    case WSAEINTR: return PLAT_NET_AGAIN;
    default: return PLAT_NET_OTHER;
    }
}
