// The limits of the Windows build, measured the same way as the build:
// the smallest Win32 programs that do the download's and the keys' work.
//
//   tavrel-ping-pong.exe send PORT COUNT
//       stop-and-wait: COUNT times a 260-byte datagram to 127.0.0.1:PORT and
//       a blocking receive of the answer (as the download's packet loop,
//       without the protocol). Prints "sent COUNT" at the end.
//   tavrel-ping-pong.exe keys PORT
//       each key typed into the console goes to 127.0.0.1:PORT as a one-byte
//       datagram: one wait on the input handle, one read of every record
//       waiting, one send per character (as the terminal's key path).
//
// Built by the mingw-w64 build with TAVREL_BENCH=ON; bench/windows-figures
// runs it under wine beside tavrel.exe.
#include <winsock2.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

SOCKET connected_socket(int port) {
    WSADATA data;
    if (WSAStartup(0x0202, &data) != 0) return INVALID_SOCKET;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return INVALID_SOCKET;
    return s;
}

int send_packets(SOCKET s, long count) {
    char packet[260];
    std::memset(packet, 0x5A, sizeof packet);
    char answer[16];
    for (long i = 0; i < count; ++i) {
        if (send(s, packet, sizeof packet, 0) != static_cast<int>(sizeof packet)) return 1;
        if (recv(s, answer, sizeof answer, 0) <= 0) return 1;
    }
    std::printf("sent %ld\n", count);
    return 0;
}

int forward_keys(SOCKET s) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, mode & ~static_cast<DWORD>(0x1E)); // as the terminal sets it
    send(s, "h", 1, 0);                                   // ready
    INPUT_RECORD records[64];
    for (;;) {
        if (WaitForSingleObject(in, INFINITE) != WAIT_OBJECT_0) return 1;
        DWORD n = 0;
        if (!ReadConsoleInputA(in, records, 64, &n)) return 1;
        for (DWORD i = 0; i < n; ++i) {
            if (records[i].EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
            if (!key.bKeyDown) continue;
            if (key.wVirtualKeyCode == VK_ESCAPE) return 0; // Esc ends it
            char c = key.uChar.AsciiChar;
            if (c != 0) send(s, &c, 1, 0);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tavrel-ping-pong send PORT COUNT | keys PORT\n");
        return 2;
    }
    SOCKET s = connected_socket(std::atoi(argv[2]));
    if (s == INVALID_SOCKET) return 1;
    if (std::strcmp(argv[1], "send") == 0 && argc > 3) return send_packets(s, std::atol(argv[3]));
    if (std::strcmp(argv[1], "keys") == 0) return forward_keys(s);
    return 2;
}
