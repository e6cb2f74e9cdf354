#include "flood.h"

#include "events.h"
#include "net.h"
#include "os.h"
#include "rng.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int queue_low = 16 * 1024;     // bytes still queued that count as "low"
constexpr long pause_every = 64;         // datagrams between pauses
constexpr long pause_bytes = 64L * 1024; // or this many bytes, whichever first
constexpr long pause_us = 200;
constexpr long receiver_high = 64L * 1024; // receiver's queued bytes that make the flood wait
constexpr long check_every = 8;            // datagrams between looks at the receiver's queue

// Waits (at most a second) until the socket's send queue is low.
void wait_queue_low(int fd) {
    for (int i = 0; i < 20000; ++i) {
        long queued = os_send_queue(fd);
        if (queued < 0 || queued <= queue_low) return;
        os_sleep_us(50);
    }
}

// Waits (at most a second) until the receiver on this host has taken most of
// what is queued for it. Returns false when the receiver is not on this host.
bool wait_receiver_low(const sockaddr_in& to) {
    for (int i = 0; i < 10000; ++i) {
        long queued = os_receiver_queue(to);
        if (queued < 0) return false;
        if (queued <= receiver_high) return true;
        os_sleep_us(100);
    }
    return true;
}

} // namespace

void run_flood(const FloodLink& link, const FloodRequest& req) {
    FILE* out = nullptr;
    if (!req.file.empty() && !(out = std::fopen(req.file.c_str(), "wb"))) {
        event("error cannot write %s: %s", req.file.c_str(), std::strerror(errno));
        return;
    }
    FILE* lengths = nullptr;
    if (!req.lengths_file.empty() && !(lengths = std::fopen(req.lengths_file.c_str(), "w"))) {
        event("error cannot write %s: %s", req.lengths_file.c_str(), std::strerror(errno));
        if (out) std::fclose(out);
        return;
    }
    // Whatever is already queued goes first.
    while (!link.outbox->empty()) {
        int wait = link.outbox->flush_due();
        if (wait > 0) os_sleep_us(wait * 1000L);
    }
    XorShift rng(req.seed);
    std::string buf;
    long sent = 0;
    unsigned long long total = 0;
    long since_pause = 0, bytes_since_pause = 0;
    bool receiver_here = link.pace_us < 0 && os_receiver_queue(link.to) >= 0;
    for (; sent < req.count && !os_stop_requested(); ++sent) {
        auto length = static_cast<size_t>(rng.between(static_cast<uint64_t>(req.min_length),
                                                      static_cast<uint64_t>(req.max_length)));
        buf.resize(length);
        for (size_t i = 0; i < length; ++i) buf[i] = static_cast<char>(rng.next() >> 24);
        if (receiver_here && sent % check_every == 0)
            receiver_here = wait_receiver_low(link.to);
        else if (!receiver_here && link.pace_us < 0)
            wait_queue_low(link.fd);
        if (!send_datagram(link.fd, link.to, buf.data(), length)) break;
        if (out) std::fwrite(buf.data(), 1, length, out);
        if (lengths) std::fprintf(lengths, "%zu\n", length);
        total += length;
        if (receiver_here) continue;
        if (link.pace_us >= 0) {
            if (link.pace_us > 0) os_sleep_us(link.pace_us);
            continue;
        }
        ++since_pause;
        bytes_since_pause += static_cast<long>(length);
        if (since_pause >= pause_every || bytes_since_pause >= pause_bytes) {
            os_sleep_us(pause_us);
            since_pause = bytes_since_pause = 0;
        }
    }
    if (out) std::fclose(out);
    if (lengths) std::fclose(lengths);
    event("flood done %ld %llu", sent, total);
}
