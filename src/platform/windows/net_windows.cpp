// UDP sockets with Winsock 2.2. The service loop waits with select() over its
// sockets and a loopback wake-up socket, so that a download request or a quit
// from the key thread wakes it at once.
// Winsock's header comes before the rest of the system's.
#include <winsock2.h>

#include <windows.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/net_common.h"
#include "platform/platform.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace {

thread_local int last_error = 0;
std::atomic<bool> started{false};
// A UDP socket bound to a loopback port and connected to itself: a one-byte
// datagram to it makes select() return.
std::atomic<SOCKET> wake_socket{INVALID_SOCKET};

SOCKET raw(PlatSocket s) {
    return static_cast<SOCKET>(s);
}

int fail() {
    last_error = WSAGetLastError();
    return -1;
}

SOCKET make_wake_socket() {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in a = make_address(htonl(INADDR_LOOPBACK), 0);
    int length = sizeof a;
    u_long non_blocking = 1;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

void drain_wake_socket(SOCKET s) {
    char sink[64];
    while (recv(s, sink, sizeof sink, 0) > 0) {
    }
}

// The length of a received datagram, or -1: a datagram longer than the
// buffer fails with WSAEMSGSIZE (its rest is gone), as any other failure.
int finish_receive(int n) {
    return n == SOCKET_ERROR ? fail() : n;
}

} // namespace

int net_fail() {
    return fail();
}

int plat_net_startup() {
    WSADATA data;
    if (WSAStartup(0x0202, &data) != 0) return -1;
    started = true;
    wake_socket = make_wake_socket();
    return wake_socket != INVALID_SOCKET ? 0 : -1;
}

const char* plat_net_startup_error() {
    return "Failed to load Winsock library!\n";
}

void plat_net_cleanup() {
    SOCKET s = wake_socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) closesocket(s);
    if (started.exchange(false)) WSACleanup();
}

PlatSocket plat_udp_socket() {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        fail();
        return PLAT_INVALID_SOCKET;
    }
    return static_cast<PlatSocket>(s);
}

int plat_allow_broadcast(PlatSocket s) {
    BOOL on = TRUE;
    return setsockopt(raw(s), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
                      sizeof on) == 0
               ? 0
               : fail();
}

// A bound socket takes datagrams from anybody and sends nothing, so an ICMP
// "port unreachable" addressed to it (forged, or meant for another program)
// must not fail its next receive: SIO_UDP_CONNRESET off. The link socket
// keeps it on, so that a controller that is not there is told.
void net_after_bind(PlatSocket s) {
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(raw(s), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
             nullptr);
}

int plat_send(PlatSocket s, const void* bytes, size_t length) {
    int n = send(raw(s), static_cast<const char*>(bytes), static_cast<int>(length), 0);
    return n == SOCKET_ERROR ? fail() : n;
}

int plat_recv(PlatSocket s, void* buffer, size_t capacity) {
    return finish_receive(recv(raw(s), static_cast<char*>(buffer), static_cast<int>(capacity), 0));
}

int plat_recvfrom(PlatSocket s, void* buffer, size_t capacity, uint32_t* sender) {
    sockaddr_in from;
    int from_length = sizeof from;
    std::memset(&from, 0, sizeof from);
    int n = recvfrom(raw(s), static_cast<char*>(buffer), static_cast<int>(capacity), 0,
                     reinterpret_cast<sockaddr*>(&from), &from_length);
    *sender = from.sin_addr.s_addr;
    return finish_receive(n);
}

namespace {

// Without waiting: select() says whether a datagram is there.
int recv_now(PlatSocket s, void* buffer, size_t capacity) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(raw(s), &readable);
    timeval now = {0, 0};
    int r = select(0, &readable, nullptr, nullptr, &now);
    if (r == SOCKET_ERROR) return fail();
    if (r == 0) return PLAT_TIMED_OUT;
    return plat_recv(s, buffer, capacity);
}

} // namespace

// Without waiting, one datagram at a time, as long as select() says another
// is there.
int plat_recv_waiting(PlatSocket s, unsigned char* buffer, size_t each, PlatDatagram* entries,
                      int most) {
    int count = 0;
    while (count < most) {
        int n = recv_now(s, buffer + static_cast<size_t>(count) * each, each);
        if (n == PLAT_TIMED_OUT) break;
        PlatDatagram& entry = entries[count++];
        entry.length = n;
        entry.error = n < 0 ? last_error : 0;
        if (n < 0) break;
    }
    return count > 0 ? count : PLAT_TIMED_OUT;
}

// One overlapped receive, and a wait for it only when nothing has come yet:
// a select() before each receive would cost two more requests to the system
// every time (under wine each a round trip to wineserver), and in a download
// the answer is usually there already. A wait that runs out cancels the
// receive; a datagram that came in the meantime is still taken.
int plat_recv_wait(PlatSocket s, void* buffer, size_t capacity, int timeout_ms) {
    if (timeout_ms <= 0) return recv_now(s, buffer, capacity);
    thread_local HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (done == nullptr) return fail();
    WSAOVERLAPPED overlapped;
    std::memset(&overlapped, 0, sizeof overlapped);
    overlapped.hEvent = done;
    WSABUF piece = {static_cast<ULONG>(capacity), static_cast<char*>(buffer)};
    DWORD received = 0;
    DWORD flags = 0;
    if (WSARecv(raw(s), &piece, 1, &received, &flags, &overlapped, nullptr) == 0)
        return static_cast<int>(received);
    if (WSAGetLastError() != WSA_IO_PENDING) return fail();
    if (WaitForSingleObject(done, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0)
        CancelIoEx(reinterpret_cast<HANDLE>(raw(s)), &overlapped);
    // Completed, failed or cancelled: the buffer is free once this returns.
    if (WSAGetOverlappedResult(raw(s), &overlapped, &received, TRUE, &flags))
        return static_cast<int>(received);
    if (WSAGetLastError() == WSA_OPERATION_ABORTED) return PLAT_TIMED_OUT;
    return fail();
}

void plat_close(PlatSocket s) {
    if (s != PLAT_INVALID_SOCKET) closesocket(raw(s));
}

int plat_parse_ipv4(const char* text, uint32_t* address) {
    unsigned long a = inet_addr(text);
    if (a == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0) return -1;
    *address = static_cast<uint32_t>(a);
    return 0;
}

int plat_resolve_ipv4(const char* name, uint32_t* address) {
    hostent* host = gethostbyname(name);
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list[0] == nullptr)
        return -1;
    std::memcpy(address, host->h_addr_list[0], 4);
    return 0;
}

int plat_wait_readable(const PlatSocket* sockets, int count, bool* ready, int timeout_ms) {
    fd_set readable;
    FD_ZERO(&readable);
    for (int i = 0; i < count; ++i) {
        ready[i] = false;
        FD_SET(raw(sockets[i]), &readable);
    }
    SOCKET wake = wake_socket;
    if (wake != INVALID_SOCKET) FD_SET(wake, &readable);
    timeval limit = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    int r = select(0, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit);
    if (r == SOCKET_ERROR) return fail();
    if (wake != INVALID_SOCKET && FD_ISSET(wake, &readable)) drain_wake_socket(wake);
    int found = 0;
    for (int i = 0; i < count; ++i) {
        if (FD_ISSET(raw(sockets[i]), &readable)) {
            ready[i] = true;
            ++found;
        }
    }
    return found;
}

void plat_wake_main() {
    SOCKET s = wake_socket;
    if (s == INVALID_SOCKET) return;
    char c = 1;
    send(s, &c, 1, 0);
}

int plat_last_error() {
    return last_error;
}

// The system's sentence for an error code, from FormatMessageA, ending in a
// line end; a number where the system has no text for it.
const char* plat_error_text(int code) {
    thread_local char text[512];
    if (code == PLAT_NOT_A_FILE) return "Not a regular file\n";
    if (code == PLAT_DEVICE_NAME)
        return "A device name (CON, NUL, COM1, LPT1...), not a file or a directory\n";
    if (code == PLAT_PATH_MTU) return "Message too long for the path (fragmentation needed)\n";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, text, sizeof text - 2, nullptr);
    // The system's own line end (CR LF) becomes a plain line feed: the
    // console output turns it back into CR LF.
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
    if (n == 0) n = static_cast<DWORD>(std::snprintf(text, sizeof text - 2, "Error %d", code));
    text[n] = '\n';
    text[n + 1] = 0;
    return text;
}
