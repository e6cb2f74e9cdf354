// The service loop's wait on Linux: the sockets and the wake-up pipe stay
// registered with one epoll instance from pass to pass, so that a pass
// costs one epoll_wait() instead of a poll() that registers and unregisters
// every descriptor each time (some tenths of a microsecond per pass, a few
// per cent of the cost of showing a 1 KiB datagram). Readiness is
// level-triggered, as poll() sees it. Every socket is closed with
// plat_close, which takes it out of the set first (a descriptor number may
// come back for a new socket). Where epoll cannot be had, poll() it is.
#include <mutex>
#include <sys/epoll.h>
#include <unistd.h>

#include "platform/posix/socket_wait.h"

namespace {

struct WaitSet {
    std::mutex lock;   // plat_close may be called by any thread
    int epoll_fd = -1; // -1: poll() each time
    PlatSocket registered[MOST_WAITING];
    int count = 0;
    WaitSet() {
        int wake = main_wake_pipe().read_end();
        epoll_fd = epoll_create1(EPOLL_CLOEXEC);
        if (epoll_fd >= 0 && (wake < 0 || !add(wake))) {
            close(epoll_fd);
            epoll_fd = -1;
        }
    }
    bool add(int fd) const {
        struct epoll_event e = {};
        e.events = EPOLLIN;
        e.data.fd = fd;
        return epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &e) == 0;
    }
    void remove_at(int k) {
        struct epoll_event unused = {};
        epoll_ctl(epoll_fd, EPOLL_CTL_DEL, static_cast<int>(registered[k]), &unused);
        registered[k] = registered[--count];
    }
    // Registers exactly the sockets asked for; false when that failed.
    bool set_to(const PlatSocket* sockets, int n) {
        for (int k = count - 1; k >= 0; --k) {
            bool wanted = false;
            for (int i = 0; i < n; ++i) wanted = wanted || sockets[i] == registered[k];
            if (!wanted) remove_at(k);
        }
        for (int i = 0; i < n; ++i) {
            bool known = false;
            for (int k = 0; k < count; ++k) known = known || registered[k] == sockets[i];
            if (known) continue;
            if (count == MOST_WAITING || !add(static_cast<int>(sockets[i]))) return false;
            registered[count++] = sockets[i];
        }
        return true;
    }
};

WaitSet& wait_set() {
    static WaitSet set;
    return set;
}

} // namespace

void forget_waiting(PlatSocket s) {
    WaitSet& set = wait_set();
    std::lock_guard<std::mutex> guard(set.lock);
    for (int k = 0; k < set.count; ++k)
        if (set.registered[k] == s) set.remove_at(k);
}

int wait_for_sockets(const PlatSocket* sockets, int count, int* fds, int timeout_ms, bool* woken) {
    WaitSet& set = wait_set();
    bool registered;
    {
        std::lock_guard<std::mutex> guard(set.lock);
        registered = set.epoll_fd >= 0 && set.set_to(sockets, count);
    }
    if (!registered) return poll_for_sockets(sockets, count, fds, timeout_ms, woken);
    struct epoll_event events[MOST_WAITING + 1];
    int r = epoll_wait(set.epoll_fd, events, MOST_WAITING + 1, timeout_ms);
    if (r < 0) return -1;
    int wake = main_wake_pipe().read_end();
    int found = 0;
    for (int k = 0; k < r; ++k) {
        if (events[k].data.fd == wake)
            *woken = true;
        else if (events[k].events & (EPOLLIN | EPOLLERR))
            fds[found++] = events[k].data.fd;
    }
    return found;
}
