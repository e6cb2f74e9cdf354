// A self-pipe that wakes a thread blocked in poll(). Made on first use, so
// either thread may be first to touch it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

struct WakePipe {
    int fds[2] = {-1, -1};
    WakePipe() {
        if (pipe(fds) != 0) return;
        for (int fd : fds) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    int read_end() const { return fds[0]; }
    void wake() const {
        if (fds[1] < 0) return;
        char c = 1;
        ssize_t ignored = write(fds[1], &c, 1);
        (void)ignored;
    }
    void drain() const {
        char sink[64];
        while (read(fds[0], sink, sizeof sink) > 0) {
        }
    }
};
