// The meaning of a socket's error number.
#include <cerrno>

#include "platform/platform.h"

PlatNetFailure plat_net_failure_kind(int code) {
    switch (code) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN: return PLAT_NET_UNREACHABLE;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR: return PLAT_NET_AGAIN;
    default: return PLAT_NET_OTHER;
    }
}
