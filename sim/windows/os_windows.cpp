// The simulator's system calls on Windows (Winsock 2.2 and the console).
//
// select() takes sockets only, so standard input (a console, a pipe or a
// file) is read by a thread of its own into a buffer, and a one-byte
// datagram on a loopback socket tells the main loop's wait that there is
// something; a stop request (Ctrl+C) wakes the wait the same way.
#include "os.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Set by the console control handler, which runs on a thread of its own, hence atomic; os_wait
// checks it before blocking, and the wake socket covers a stop that comes after that check.
std::atomic<bool> stop_flag{false};
// Each thread keeps the code of its own last failed socket call; os_net_failure and
// os_net_error_text must be called on the thread whose call failed.
thread_local int net_error = 0;
std::string file_error; // the sentence for the last file call that failed

// A UDP socket on a loopback port, connected to itself: a datagram sent on it
// makes it readable.
SOCKET make_loopback_socket() {
    // The address has port zero, so bind picks a free loopback port; getsockname reads that port
    // back so connect can aim the socket at itself.
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof a;
    u_long non_blocking = 1;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
        // On any failed step the socket is closed and INVALID_SOCKET returned, which makes
        // os_start report false.
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Both are made by os_start; before that they hold INVALID_SOCKET, which poke skips.
SOCKET wake_socket = INVALID_SOCKET;  // a stop request
SOCKET input_socket = INVALID_SOCKET; // standard input has something

// One byte is enough, since a waiter only asks whether the socket is readable; a failed send is
// ignored.
void poke(SOCKET s) {
    char c = 1;
    if (s != INVALID_SOCKET) send(s, &c, 1, 0);
}

// The socket is non-blocking, so the loop ends once nothing is queued; several pokes thus count as
// one wake and the next select can block again.
void drain(SOCKET s) {
    char sink[64];
    while (recv(s, sink, sizeof sink, 0) > 0) {
    }
}

BOOL WINAPI on_console_control(DWORD kind) {
    // Other events return FALSE, which leaves them to the next handler in the chain.
    if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT && kind != CTRL_CLOSE_EVENT) return FALSE;
    stop_flag = true;
    poke(wake_socket);
    return TRUE;
}

// Standard input, read by its own thread. The thread waits while the buffer
// is full, so nothing typed or piped is lost.
struct Input {
    std::mutex lock;
    std::condition_variable room;
    // Bytes read but not yet taken by os_read_input, the first length of them valid.
    char buffer[4096];
    size_t length = 0;
    // Set once ReadFile fails or returns zero bytes (end of a pipe or file); os_read_input then
    // returns 0 after the buffer empties.
    bool ended = false;
    // Only os_wait on the main thread reads and sets it, so the reader thread starts once, on the
    // first wait that asks about input.
    bool started = false;
} input;

// Reads without the lock, then copies under it. Example: with 4000 of 4096 bytes held and a
// 1024-byte chunk, 96 bytes go in, then the thread waits for room before copying the other 928.
void read_input_thread() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char chunk[1024];
    for (;;) {
        DWORD n = 0;
        if (in == nullptr || in == INVALID_HANDLE_VALUE ||
            !ReadFile(in, chunk, sizeof chunk, &n, nullptr) || n == 0)
            break;
        std::unique_lock<std::mutex> g(input.lock);
        for (DWORD done = 0; done < n;) {
            // The wait releases the lock, so os_read_input can take bytes meanwhile and signal
            // room.
            input.room.wait(g, [] { return input.length < sizeof input.buffer; });
            size_t take = sizeof input.buffer - input.length;
            if (take > n - done) take = n - done;
            std::memcpy(input.buffer + input.length, chunk + done, take);
            input.length += take;
            done += static_cast<DWORD>(take);
            // A poke after each piece wakes the main loop even while this thread goes on to wait
            // for room.
            poke(input_socket);
        }
    }
    // The final poke lets the main loop read once more and get 0 for the end.
    std::lock_guard<std::mutex> g(input.lock);
    input.ended = true;
    poke(input_socket);
}

// Strips the trailing line break, blanks and full stop of the system's message so it fits inside a
// longer sentence; with no message, the text is "error " and the number.
std::string system_text(DWORD code) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 &&
           (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.'))
        --n;
    if (n == 0) return "error " + std::to_string(code);
    return std::string(text, n);
}

// The error code is saved right away, before any later call can replace it.
long net_result(int n) {
    if (n == SOCKET_ERROR) {
        net_error = WSAGetLastError();
        return -1;
    }
    return n;
}

} // namespace

// The control handler is installed even when a wake socket could not be made; the caller learns of
// that from the false result.
bool os_start() {
    WSADATA data;
    if (WSAStartup(0x0202, &data) != 0) return false;
    wake_socket = make_loopback_socket();
    input_socket = make_loopback_socket();
    SetConsoleCtrlHandler(on_console_control, TRUE);
    return wake_socket != INVALID_SOCKET && input_socket != INVALID_SOCKET;
}

bool os_stop_requested() {
    return stop_flag;
}

long os_process_id() {
    return static_cast<long>(GetCurrentProcessId());
}

// ------------------------------------------------------------------ sockets
int os_udp_socket() {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        net_error = WSAGetLastError();
        return -1;
    }
    // Windows reports a "port unreachable" for an earlier datagram as the
    // failure of a later receive, even on a socket that is not connected;
    // POSIX systems do that on connected sockets only. The simulator's main
    // socket answers whoever sends: it must not stop at a peer that has gone.
    BOOL report = FALSE;
    DWORD unused = 0;
    WSAIoctl(s, _WSAIOW(IOC_VENDOR, 12), &report, sizeof report, nullptr, 0, &unused, nullptr,
             nullptr); // SIO_UDP_CONNRESET
    // Child processes do not inherit the socket handle.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<int>(s);
}

void os_close_socket(int s) {
    if (s >= 0) closesocket(static_cast<SOCKET>(s));
}

bool os_bind(int s, const sockaddr_in& address) {
    return net_result(bind(static_cast<SOCKET>(s), reinterpret_cast<const sockaddr*>(&address),
                           sizeof address)) == 0;
}

bool os_connect(int s, const sockaddr_in& address) {
    return net_result(connect(static_cast<SOCKET>(s), reinterpret_cast<const sockaddr*>(&address),
                              sizeof address)) == 0;
}

bool os_local_address(int s, sockaddr_in& out) {
    int length = sizeof out;
    return net_result(getsockname(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&out),
                                  &length)) == 0;
}

void os_allow_broadcast(int s) {
    BOOL on = TRUE;
    setsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
               sizeof on);
}

// SO_REUSEADDR on Windows would let any socket take the port over: no
// sharing here.
bool os_share_port(int) {
    return false;
}

// Winsock takes this timeout as a DWORD of milliseconds rather than a timeval; 0 means no limit.
void os_set_receive_wait(int s, long ms) {
    DWORD wait = static_cast<DWORD>(ms);
    setsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_RCVTIMEO,
               reinterpret_cast<const char*>(&wait), sizeof wait);
}

// A wait that ran out, a would-block and a lack of buffer space all count as nothing received; a
// reset or refusal counts as refused.
NetFailure os_net_failure() {
    switch (net_error) {
    case WSAEWOULDBLOCK:
    case WSAETIMEDOUT:
    case WSAENOBUFS: return NetFailure::nothing;
    case WSAECONNRESET:
    case WSAECONNREFUSED: return NetFailure::refused;
    case WSAEINTR: return NetFailure::interrupted;
    default: return NetFailure::other;
    }
}

std::string os_net_error_text() {
    return system_text(static_cast<DWORD>(net_error));
}

// Without wait, a zero-timeout select decides; when nothing is there, WSAEWOULDBLOCK is stored so
// os_net_failure reports nothing, and the socket's blocking mode is left as it is. With wait, the
// receive blocks up to the socket's receive timeout.
long os_receive(int s, void* buffer, size_t capacity, sockaddr_in* from, bool wait) {
    SOCKET sock = static_cast<SOCKET>(s);
    if (!wait) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(sock, &readable);
        timeval now{0, 0};
        int r = select(0, &readable, nullptr, nullptr, &now);
        if (r == SOCKET_ERROR) return net_result(r);
        if (r == 0) {
            net_error = WSAEWOULDBLOCK;
            return -1;
        }
    }
    char* bytes = static_cast<char*>(buffer);
    int room = static_cast<int>(capacity);
    if (from == nullptr) return net_result(recv(sock, bytes, room, 0));
    int length = sizeof *from;
    return net_result(recvfrom(sock, bytes, room, 0, reinterpret_cast<sockaddr*>(from), &length));
}

// A null destination sends on a connected socket.
long os_send(int s, const sockaddr_in* to, const void* bytes, size_t length) {
    SOCKET sock = static_cast<SOCKET>(s);
    const char* p = static_cast<const char*>(bytes);
    int n = static_cast<int>(length);
    if (to == nullptr) return net_result(send(sock, p, n, 0));
    return net_result(sendto(sock, p, n, 0, reinterpret_cast<const sockaddr*>(to), sizeof *to));
}

// The select result is ignored; the caller just sends afterwards. Example: ms 1500 gives a limit
// of 1 second and 500000 microseconds.
void os_wait_writable(int s, int ms) {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(static_cast<SOCKET>(s), &writable);
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    select(0, nullptr, &writable, nullptr, &limit);
}

// Returns the count of ready sockets, plus one when input is ready; a wake alone counts nothing. A
// negative timeout waits without limit; a socket entry below zero is skipped.
int os_wait(const int* sockets, int count, bool* ready, bool* input_ready, int timeout_ms) {
    if (input_ready && !input.started) {
        input.started = true;
        std::thread(read_input_thread).detach();
    }
    fd_set readable;
    FD_ZERO(&readable);
    for (int i = 0; i < count; ++i) {
        ready[i] = false;
        if (sockets[i] >= 0) FD_SET(static_cast<SOCKET>(sockets[i]), &readable);
    }
    // Always in the set, so a stop request ends even a wait without limit.
    FD_SET(wake_socket, &readable);
    if (input_ready) {
        *input_ready = false;
        FD_SET(input_socket, &readable);
    }
    // Checked after the ready flags are cleared, so a stop returns 0 with nothing marked ready.
    if (stop_flag) return 0;
    timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    int r = select(0, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit);
    if (r == SOCKET_ERROR) return static_cast<int>(net_result(r));
    if (FD_ISSET(wake_socket, &readable)) drain(wake_socket);
    int found = 0;
    for (int i = 0; i < count; ++i)
        if (sockets[i] >= 0 && FD_ISSET(static_cast<SOCKET>(sockets[i]), &readable))
            ready[i] = true, ++found;
    if (input_ready && FD_ISSET(input_socket, &readable)) {
        drain(input_socket);
        *input_ready = true;
        ++found;
    }
    return found;
}

// Returns -1 when nothing is buffered yet more may come, 0 once input has ended and all is taken,
// else the count copied; the rest moves to the front, and the reader is told there is room.
long os_read_input(char* buffer, size_t capacity) {
    std::lock_guard<std::mutex> g(input.lock);
    if (input.length == 0) return input.ended ? 0 : -1;
    size_t n = input.length < capacity ? input.length : capacity;
    std::memcpy(buffer, input.buffer, n);
    std::memmove(input.buffer, input.buffer + n, input.length - n);
    input.length -= n;
    input.room.notify_one();
    return static_cast<long>(n);
}

// No queue length is read on this platform: always -1.
long os_send_queue(int) {
    return -1;
}

long os_receiver_queue(const sockaddr_in&) {
    return -1;
}

void os_sleep_us(long microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// -------------------------------------------------------------------- files
int os_create_temp_file(const std::string& dir, std::string& path) {
    static unsigned counter = 0;
    for (int tries = 0; tries < 100; ++tries) {
        char name[64];
        std::snprintf(name, sizeof name, "\\.tavrel-sim-%lu-%u", GetCurrentProcessId(), ++counter);
        std::string candidate = dir + name;
        int fd = _open(candidate.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    file_error = std::strerror(errno);
    return -1;
}

bool os_write_file(int file, const void* bytes, size_t length) {
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        // Each _write gets at most 2^30 bytes, since its count is unsigned and its result an int;
        // partial writes continue from where they stopped.
        unsigned piece = length > (1u << 30) ? (1u << 30) : static_cast<unsigned>(length);
        int n = _write(file, p, piece);
        if (n <= 0) {
            file_error = std::strerror(errno);
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void os_close_file(int file, long long mtime) {
    // A negative mtime keeps the time of the last write; otherwise access and modification times
    // are both set through the open descriptor before it closes.
    if (mtime >= 0) {
        __utimbuf64 times{mtime, mtime};
        _futime64(file, &times);
    }
    _close(file);
}

bool os_replace_file(const std::string& from, const std::string& to) {
    // Replaces an existing target in one call.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    file_error = system_text(GetLastError());
    return false;
}

void os_remove_file(const std::string& path) {
    // A failed delete is not reported.
    DeleteFileA(path.c_str());
}

std::string os_file_error_text() {
    return file_error;
}
