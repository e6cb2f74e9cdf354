// The simulator's system calls on Linux and other POSIX systems.
#include "os.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif

namespace {

// Written only by on_stop_signal; a volatile sig_atomic_t is the type a handler may set and the
// main code may then read.
volatile sig_atomic_t stop_signal = 0;
// The signal mask while waiting: SIGINT and SIGTERM are blocked everywhere
// else, so that they arrive in the wait and never in the middle of a call.
sigset_t wait_mask;
// The errno of the last failed file call, kept apart from errno so that later socket or library
// calls cannot overwrite it before os_file_error_text reads it.
int file_errno = 0;

void on_stop_signal(int) {
    stop_signal = 1;
}

// Saves errno and returns false, so a file call can end with `return file_failed();`, or with
// `file_failed(), -1` where an int is returned.
bool file_failed() {
    file_errno = errno;
    return false;
}

} // namespace

bool os_start() {
    // sa_flags stays zero (no SA_RESTART), so a stop signal arriving in ppoll ends it with EINTR
    // instead of restarting it.
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A write to a closed pipe or socket then fails with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    // wait_mask receives the mask in force before blocking; taking the two stop signals out of it
    // gives the mask under which os_wait lets them arrive.
    sigprocmask(SIG_BLOCK, &block, &wait_mask);
    sigdelset(&wait_mask, SIGINT);
    sigdelset(&wait_mask, SIGTERM);
    return true;
}

bool os_stop_requested() {
    // Outside ppoll the stop signals are blocked, so one sent between waits stays pending without
    // the handler having run; the pending set catches that case as well.
    if (stop_signal) return true;
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

long os_process_id() {
    return static_cast<long>(getpid());
}

// ------------------------------------------------------------------ sockets
int os_udp_socket() {
    // A blocking socket: the calls that must not wait say MSG_DONTWAIT, and a
    // download waits for its next packet in the receive itself.
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

void os_close_socket(int s) {
    if (s >= 0) close(s);
}

bool os_bind(int s, const sockaddr_in& address) {
    return bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool os_connect(int s, const sockaddr_in& address) {
    return connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool os_local_address(int s, sockaddr_in& out) {
    socklen_t length = sizeof out;
    return getsockname(s, reinterpret_cast<sockaddr*>(&out), &length) == 0;
}

void os_allow_broadcast(int s) {
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
}

bool os_share_port(int s) {
    int one = 1;
    return setsockopt(s, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) == 0;
}

void os_set_receive_wait(int s, long ms) {
    // For example, 20 ms gives {0, 20000} and 1500 ms gives {1, 500000}.
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

NetFailure os_net_failure() {
    switch (errno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    // ENOBUFS is treated like EAGAIN: the send queue is full and a later try may pass.
    case ENOBUFS: return NetFailure::nothing;
    case ECONNREFUSED: return NetFailure::refused;
    case EINTR: return NetFailure::interrupted;
    default: return NetFailure::other;
    }
}

std::string os_net_error_text() {
    return std::strerror(errno);
}

long os_receive(int s, void* buffer, size_t capacity, sockaddr_in* from, bool wait) {
    // MSG_DONTWAIT makes this one call return at once without changing the socket; a waiting call
    // is bounded by the SO_RCVTIMEO set in os_set_receive_wait and then fails with EAGAIN.
    int flags = wait ? 0 : MSG_DONTWAIT;
    // A connected socket has only one possible sender, so plain recv is enough.
    if (from == nullptr) return recv(s, buffer, capacity, flags);
    socklen_t length = sizeof *from;
    return recvfrom(s, buffer, capacity, flags, reinterpret_cast<sockaddr*>(from), &length);
}

long os_send(int s, const sockaddr_in* to, const void* bytes, size_t length) {
    if (to == nullptr) return send(s, bytes, length, MSG_DONTWAIT);
    return sendto(s, bytes, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(to),
                  sizeof *to);
}

void os_wait_writable(int s, int ms) {
    pollfd p{s, POLLOUT, 0};
    poll(&p, 1, ms);
}

int os_wait(const int* sockets, int count, bool* ready, bool* input_ready, int timeout_ms) {
    pollfd fds[8];
    // Room for seven sockets plus standard input, which always goes last.
    nfds_t n = 0;
    // poll() passes over a negative descriptor.
    for (int i = 0; i < count && n < 7; ++i) fds[n++] = {sockets[i], POLLIN, 0};
    if (input_ready != nullptr) fds[n++] = {STDIN_FILENO, POLLIN, 0};
    // For example, 2500 ms gives {2, 500000000}; a negative timeout passes null below, meaning no
    // limit.
    timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    // ppoll switches to wait_mask only for the wait itself, so SIGINT and SIGTERM are delivered
    // here; the resulting EINTR is returned as 0, and the caller then sees os_stop_requested.
    int r = ppoll(fds, n, timeout_ms < 0 ? nullptr : &ts, &wait_mask);
    // The flags are cleared before any return, so a failure or an interrupted wait leaves no stale
    // flags.
    for (int i = 0; i < count; ++i) ready[i] = false;
    if (input_ready != nullptr) *input_ready = false;
    if (r < 0) return errno == EINTR ? 0 : -1;
    // Sockets sit at fds[0..count-1] and standard input at fds[n-1]; any revents, an error or
    // hang-up included, counts as ready so that the following read reports it.
    for (int i = 0; i < count; ++i) ready[i] = fds[i].revents != 0;
    if (input_ready != nullptr) *input_ready = fds[n - 1].revents != 0;
    return r;
}

long os_read_input(char* buffer, size_t capacity) {
    ssize_t n = read(STDIN_FILENO, buffer, capacity);
    // EINTR or EAGAIN means nothing yet (-1); any other error is treated as the end of input (0).
    if (n < 0) return errno == EINTR || errno == EAGAIN ? -1 : 0;
    return n;
}

long os_send_queue(int s) {
#ifdef SIOCOUTQ
    int queued = 0;
    if (ioctl(s, SIOCOUTQ, &queued) == 0) return queued;
#else
    (void)s;
#endif
    return -1;
}

// The receiving socket's rx_queue in /proc/net/udp (Linux). On loopback a
// datagram is handed to the receiver at once, so the sender's own queue
// stays empty however far the receiver lags: the receiver's queue is the one
// that fills, and datagrams are dropped once it is full.
long os_receiver_queue(const sockaddr_in& to) {
    FILE* f = std::fopen("/proc/net/udp", "r");
    if (!f) return -1;
    char want[32];
    std::snprintf(want, sizeof want, "%08X:%04X", static_cast<unsigned>(to.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(to.sin_port)));
    char line[512];
    long queued = -1;
    while (queued < 0 && std::fgets(line, sizeof line, f)) {
        char local[64];
        unsigned long tx = 0, rx = 0;
        // Skips the slot number, then reads the local address, skips the remote address and the
        // state, and reads tx_queue:rx_queue in hex; the first matching line ends the loop.
        if (std::sscanf(line, " %*d: %63s %*s %*x %lx:%lx", local, &tx, &rx) == 3 &&
            std::strcmp(local, want) == 0)
            queued = static_cast<long>(rx);
    }
    std::fclose(f);
    return queued;
}

void os_sleep_us(long microseconds) {
    // For example, 1500000 us gives {1, 500000000}; nanosleep leaves the time still to sleep in
    // ts, so an interrupted sleep resumes with only what is left.
    timespec ts{microseconds / 1000000, (microseconds % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// -------------------------------------------------------------------- files
int os_create_temp_file(const std::string& dir, std::string& path) {
    std::string name = dir + "/.tavrel-sim-XXXXXX";
    // mkstemp replaces the six X's in place, which is why it takes the string's own writable
    // buffer.
    int fd = mkstemp(name.data());
    if (fd < 0) return file_failed(), -1;
    // mkstemp creates the file with mode 0600; 0644 makes it readable by others once it is renamed
    // into place.
    fchmod(fd, 0644);
    path = name;
    return fd;
}

bool os_write_file(int file, const void* bytes, size_t length) {
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        // A short write continues from where it stopped, EINTR retries, and 0 or another error
        // ends with errno saved.
        ssize_t n = write(file, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return file_failed();
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void os_close_file(int file, long long mtime) {
    if (mtime >= 0) {
        timespec times[2];
        // Access and modification times are both set to mtime, in whole seconds.
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(mtime);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        futimens(file, times);
    }
    close(file);
}

bool os_replace_file(const std::string& from, const std::string& to) {
    // rename replaces a file already at `to` in one step; both paths must be on the same file
    // system.
    return rename(from.c_str(), to.c_str()) == 0 || file_failed();
}

void os_remove_file(const std::string& path) {
    unlink(path.c_str());
}

std::string os_file_error_text() {
    return std::strerror(file_errno);
}
