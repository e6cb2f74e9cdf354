// The service loop's wait for its sockets and the wake-up pipe. Two
// variants of wait_for_sockets, chosen by the build: socket_wait_epoll.cpp
// on Linux (the sockets stay registered with one epoll instance from pass to
// pass) and socket_wait_no_epoll.cpp on other POSIX systems (one poll() a
// pass). Both use socket_wait_poll.cpp (the wake-up pipe and
// poll_for_sockets) and see readiness as poll() does: the sockets readable
// at the moment of the wait.
#pragma once

#include "platform/platform.h"
#include "platform/posix/wake_pipe.h"

constexpr int MOST_WAITING = 8;

// The service loop's wake-up pipe, made on first use by either thread.
const WakePipe& main_wake_pipe();

// Waits until a socket is readable or the pipe wakes the loop; puts the
// readable sockets in fds and returns their number, -1 on failure (errno).
int wait_for_sockets(const PlatSocket* sockets, int count, int* fds, int timeout_ms, bool* woken);

// Called by plat_close before the descriptor is closed: its number may come
// back for a new socket.
void forget_waiting(PlatSocket s);

// One poll() over the sockets and the wake-up pipe; the sockets come first,
// so that when one is readable the pipe is not even looked at.
int poll_for_sockets(const PlatSocket* sockets, int count, int* fds, int timeout_ms, bool* woken);
