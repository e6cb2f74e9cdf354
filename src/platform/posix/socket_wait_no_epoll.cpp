// The service loop's wait on POSIX systems without epoll: one poll() a pass.
#include "platform/posix/socket_wait.h"

int wait_for_sockets(const PlatSocket* sockets, int count, int* fds, int timeout_ms, bool* woken) {
    return poll_for_sockets(sockets, count, fds, timeout_ms, woken);
}

void forget_waiting(PlatSocket) {}
