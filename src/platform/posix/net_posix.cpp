// UDP sockets with BSD sockets; connecting and binding are in
// ../net_common.cpp, the service loop's wait in socket_wait_*.cpp.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net_common.h"
#include "platform/platform.h"
#include "platform/posix/socket_wait.h"

namespace {

thread_local int last_error = 0;

int fail() {
    last_error = errno;
    return -1;
}

// A socket of this layer is a descriptor.
int fd_of(PlatSocket s) {
    return static_cast<int>(s);
}

// A failed receive or send on a UDP socket reports the socket's pending
// error, which only an ICMP answer sets (the kernel's udp_err): its EMSGSIZE
// is a "fragmentation needed", never a datagram's own length, since every
// receive here asks for the real length (MSG_TRUNC) and decides that itself.
int fail_on_socket() {
    last_error = errno == EMSGSIZE ? PLAT_PATH_MTU : errno;
    return -1;
}

// A datagram longer than the buffer is consumed whole and reported as a
// failure with EMSGSIZE (the Windows back end reports WSAEMSGSIZE).
int finish_receive(ssize_t n, size_t capacity) {
    if (n < 0) return fail_on_socket();
    if (static_cast<size_t>(n) > capacity) {
        last_error = EMSGSIZE;
        errno = EMSGSIZE;
        return -1;
    }
    return static_cast<int>(n);
}

} // namespace

int net_fail() {
    return fail();
}

// An ICMP error reaches a bound, unconnected socket's receive only on
// Windows: nothing to turn off here.
void net_after_bind(PlatSocket) {}

int plat_net_startup() {
    return main_wake_pipe().read_end() >= 0 ? 0 : -1;
}

// The one step of the start-up that can fail here: the wake-up pipe.
const char* plat_net_startup_error() {
    return "Failed to make the service loop's wake-up pipe!\n";
}

void plat_net_cleanup() {}

PlatSocket plat_udp_socket() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) fail();
    return s < 0 ? PLAT_INVALID_SOCKET : s;
}

int plat_allow_broadcast(PlatSocket s) {
    int on = 1;
    return setsockopt(fd_of(s), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 0 : fail();
}

int plat_send(PlatSocket s, const void* bytes, size_t length) {
    ssize_t n = send(fd_of(s), bytes, length, MSG_NOSIGNAL);
    return n < 0 ? fail_on_socket() : static_cast<int>(n);
}

int plat_recv(PlatSocket s, void* buffer, size_t capacity) {
    ssize_t n;
    do n = recv(fd_of(s), buffer, capacity, MSG_TRUNC);
    while (n < 0 && errno == EINTR);
    return finish_receive(n, capacity);
}

int plat_recvfrom(PlatSocket s, void* buffer, size_t capacity, uint32_t* sender) {
    sockaddr_in from;
    socklen_t from_length = sizeof from;
    std::memset(&from, 0, sizeof from);
    ssize_t n;
    do
        n = recvfrom(fd_of(s), buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                     &from_length);
    while (n < 0 && errno == EINTR);
    *sender = from.sin_addr.s_addr;
    return finish_receive(n, capacity);
}

namespace {

// One entry of a batch from a receive's result (finish_receive's rule).
bool put_entry(PlatDatagram* entry, ssize_t n, size_t each) {
    entry->length = finish_receive(n, each);
    entry->error = entry->length < 0 ? last_error : 0;
    return entry->length >= 0;
}

} // namespace

#ifdef __linux__
// One recvmmsg() takes all that is waiting. A failure after the first
// datagram leaves the kernel's error on the socket for the next call, so a
// failed entry is only ever the first one.
int plat_recv_waiting(PlatSocket s, unsigned char* buffer, size_t each, PlatDatagram* entries,
                      int most) {
    constexpr int MOST = 64;
    if (most > MOST) most = MOST;
    mmsghdr messages[MOST];
    iovec pieces[MOST];
    std::memset(messages, 0, sizeof(mmsghdr) * static_cast<size_t>(most));
    for (int i = 0; i < most; ++i) {
        pieces[i].iov_base = buffer + static_cast<size_t>(i) * each;
        pieces[i].iov_len = each;
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    int n;
    do
        n = recvmmsg(fd_of(s), messages, static_cast<unsigned>(most), MSG_DONTWAIT | MSG_TRUNC,
                     nullptr);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return PLAT_TIMED_OUT;
        put_entry(&entries[0], -1, each);
        return 1;
    }
    if (n == 0) return PLAT_TIMED_OUT;
    for (int i = 0; i < n; ++i)
        if (!put_entry(&entries[i], static_cast<ssize_t>(messages[i].msg_len), each)) return i + 1;
    return n;
}
#else
int plat_recv_waiting(PlatSocket s, unsigned char* buffer, size_t each, PlatDatagram* entries,
                      int most) {
    int count = 0;
    while (count < most) {
        ssize_t n = recv(fd_of(s), buffer + static_cast<size_t>(count) * each, each,
                         MSG_TRUNC | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (!put_entry(&entries[count++], n, each)) break;
    }
    return count > 0 ? count : PLAT_TIMED_OUT;
}
#endif

// The socket whose receive time-out was set last, and that time-out. A
// socket keeps its time-out until it is closed, and plat_close forgets it,
// so a new socket that gets the same number is never taken for the old one.
namespace {
std::atomic<int> timed_socket{-1};
std::atomic<int> timed_ms{0};
} // namespace

// The wait is the receive itself, bounded by the socket's receive time-out:
// one receive per reply instead of a poll and a receive, and the time-out is
// set only when it changes (the download's stop-and-wait loop spends most of
// its time here).
int plat_recv_wait(PlatSocket s, void* buffer, size_t capacity, int timeout_ms) {
    const int fd = fd_of(s);
    uint32_t start = plat_tick_ms();
    for (int pass = 0;; ++pass) {
        int left = pass == 0 ? timeout_ms : timeout_ms - static_cast<int>(plat_tick_ms() - start);
        if (left <= 0) { // a time-out of 0 on the socket would mean no limit
            ssize_t n = recv(fd, buffer, capacity, MSG_TRUNC | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return PLAT_TIMED_OUT;
            if (n < 0 && errno == EINTR) continue;
            return finish_receive(n, capacity);
        }
        if (timed_socket != fd || timed_ms != left) {
            struct timeval limit = {left / 1000, static_cast<suseconds_t>(left % 1000) * 1000};
            if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return fail();
            timed_socket = fd;
            timed_ms = left;
        }
        ssize_t n = recv(fd, buffer, capacity, MSG_TRUNC);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return PLAT_TIMED_OUT;
        if (n < 0 && errno == EINTR) continue;
        return finish_receive(n, capacity);
    }
}

void plat_close(PlatSocket s) {
    if (s == PLAT_INVALID_SOCKET) return;
    int timed = fd_of(s);
    timed_socket.compare_exchange_strong(timed, -1);
    forget_waiting(s);
    close(fd_of(s));
}

int plat_parse_ipv4(const char* text, uint32_t* address) {
    in_addr a;
    if (inet_aton(text, &a) == 0) return -1;
    *address = a.s_addr;
    return 0;
}

int plat_resolve_ipv4(const char* name, uint32_t* address) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return -1;
    *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return 0;
}

int plat_wait_readable(const PlatSocket* sockets, int count, bool* ready, int timeout_ms) {
    for (int i = 0; i < count; ++i) ready[i] = false;
    int fds[MOST_WAITING];
    bool woken = false;
    int n = wait_for_sockets(sockets, count, fds, timeout_ms, &woken);
    if (n < 0) return errno == EINTR ? 0 : fail();
    if (woken) main_wake_pipe().drain();
    int readable = 0;
    for (int k = 0; k < n; ++k) {
        for (int i = 0; i < count; ++i) {
            if (sockets[i] != fds[k] || ready[i]) continue;
            ready[i] = true;
            ++readable;
        }
    }
    return readable;
}

void plat_wake_main() {
    main_wake_pipe().wake();
}

int plat_last_error() {
    return last_error;
}

const char* plat_error_text(int code) {
    // One sentence per thread, ending in a line end like the system's own.
    thread_local char text[256];
    char scratch[200];
    const char* sentence =
        code == PLAT_NOT_A_FILE ? "Not a regular file"
        : code == PLAT_DEVICE_NAME
            ? "A device name (CON, NUL, COM1, LPT1...), not a file or a directory"
        : code == PLAT_PATH_MTU ? "Message too long for the path (fragmentation needed)"
                                : strerror_r(code, scratch, sizeof scratch);
    size_t n = strnlen(sentence, sizeof text - 2);
    std::memcpy(text, sentence, n);
    text[n] = '\n';
    text[n + 1] = 0;
    return text;
}
