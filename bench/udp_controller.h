// The benchmarks' stand-in for the controller: one UDP socket on 127.0.0.1
// that learns the terminal's address from its first datagram and then talks
// to it alone. It floods the terminal with text under a window measured on
// the screen, and accepts a download by acknowledging every packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PtyChild;

class UdpController {
  public:
    UdpController();
    ~UdpController();
    int port() const { return port_; }
    int fd() const { return fd_; }
    // Waits for the first datagram and connects to its sender.
    bool await_peer(int limit_ms);
    void send(const void* bytes, size_t length);
    // The next datagram, -1 on time-out.
    long receive(void* buffer, size_t capacity, int limit_ms);

  private:
    int fd_ = -1;
    int port_ = 0;
};

// 1 KiB of printable text in lines, as a controller's console prints it.
std::string text_datagram();

struct FloodResult {
    double seconds = 0; // first send to the last byte on the screen
    long datagrams = 0; // sent
    long lost = 0;      // datagrams whose text never reached the screen
    uint64_t screen_bytes = 0;
};

// Sends `count` copies of `datagram` to the program, keeping no more than
// `window` datagrams in flight: sent, but not yet read from its screen,
// counted by the line feeds of their text that have arrived there (colour
// sequences, which a program may set around each datagram or around
// several, are left out of the count). Stops when all have
// arrived, or when nothing arrives for a second (the rest counts as lost).
FloodResult flood(UdpController& controller, PtyChild& screen, const std::string& datagram,
                  long count, long window);

// What one datagram of `datagram` becomes on the screen of `screen`: sends
// `samples` of them one by one and measures. 0 when they did not arrive.
size_t screen_bytes_of(UdpController& controller, PtyChild& screen, const std::string& datagram,
                       int samples);
