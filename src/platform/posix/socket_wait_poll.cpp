// The service loop's wait with poll(): every POSIX system has it, and the
// epoll variant falls back on it.
#include <poll.h>

#include "platform/posix/socket_wait.h"

const WakePipe& main_wake_pipe() {
    static WakePipe wake;
    return wake;
}

int poll_for_sockets(const PlatSocket* sockets, int count, int* fds, int timeout_ms, bool* woken) {
    struct pollfd p[MOST_WAITING + 1];
    int n = 0;
    for (int i = 0; i < count && n < MOST_WAITING; ++i)
        p[n++] = {static_cast<int>(sockets[i]), POLLIN, 0};
    int wake = main_wake_pipe().read_end();
    if (wake >= 0) p[n++] = {wake, POLLIN, 0};
    int r = poll(p, static_cast<nfds_t>(n), timeout_ms);
    if (r < 0) return -1;
    int found = 0;
    for (int k = 0; k < n; ++k) {
        if (p[k].revents == 0) continue;
        if (p[k].fd == wake)
            *woken = true;
        else if (p[k].revents & (POLLIN | POLLERR))
            fds[found++] = p[k].fd;
    }
    return found;
}
