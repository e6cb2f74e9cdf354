// The meaning of a socket's error number.
#include <cerrno>

#include "platform/platform.h"

// Every error Linux gives a connected UDP socket for an ICMP answer (the
// table icmp_err_convert and udp_err): destination unreachable by its code
// (network, host, protocol, port; source route failed; network or host
// unknown; host isolated; prohibited; unreachable for the type of service;
// filtered), time exceeded, a parameter problem, and fragmentation needed
// (PLAT_PATH_MTU, which the receive and send tell from a datagram's own
// length). A forged one must not end the terminal.
PlatNetFailure plat_net_failure_kind(int code) {
    switch (code) {
    case ECONNREFUSED: // port unreachable
    case EHOSTUNREACH: // host unreachable, prohibited, filtered, time exceeded
    case ENETUNREACH:  // network unreachable or unknown
    case EHOSTDOWN:    // host unknown
    case ENETDOWN:
    case ENOPROTOOPT: // protocol unreachable
    case EPROTO:      // parameter problem
    case EOPNOTSUPP:  // source route failed
#ifdef ENONET
    case ENONET: // host isolated
#endif
    case PLAT_PATH_MTU: return PLAT_NET_UNREACHABLE;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR: return PLAT_NET_AGAIN;
    default: return PLAT_NET_OTHER;
    }
}
