// Outgoing datagrams: sent at once, or later when a reply is delayed.
// Datagrams always leave in the order they were queued.
#pragma once

#include "os.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

using Clock = std::chrono::steady_clock;

// Sends one datagram, waiting while the socket buffer is full.
bool send_datagram(int fd, const sockaddr_in& to, const void* bytes, size_t length);
// The same on a connected socket. A peer that has gone away is no error:
// the datagram is lost, as it would be without the connection.
bool send_connected(int fd, const void* bytes, size_t length);

class Outbox {
  public:
    // Queues a datagram to be sent after delay_ms (and after every datagram
    // queued before it).
    void send(int fd, const sockaddr_in& to, std::string bytes, long delay_ms = 0);
    // Sends what is due; returns milliseconds until the next one, or -1.
    int flush_due();
    bool empty() const { return queue_.empty(); }

  private:
    struct Item {
        Clock::time_point due;
        int fd;
        sockaddr_in to;
        std::string bytes;
    };
    std::deque<Item> queue_;
};
