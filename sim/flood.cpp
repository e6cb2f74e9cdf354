#include "flood.h"

#include "events.h"
#include "link.h"
#include "net.h"
#include "rng.h"
#include "sim.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <time.h>

namespace {

constexpr int queue_low = 16 * 1024;    // bytes still queued that count as "low"
constexpr long pause_every = 64;        // datagrams between pauses
constexpr long pause_bytes = 64 * 1024; // or this many bytes, whichever first
constexpr long pause_us = 200;

void sleep_us(long us) {
    timespec ts{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Waits (at most a second) until the socket's send queue is low.
void wait_queue_low(int fd) {
    for (int i = 0; i < 20000; ++i) {
        int queued = 0;
        if (ioctl(fd, SIOCOUTQ, &queued) != 0 || queued <= queue_low) return;
        sleep_us(50);
    }
}

} // namespace

void run_flood(Sim& sim, const FloodRequest& req) {
    FILE* out = nullptr;
    if (!req.file.empty() && !(out = std::fopen(req.file.c_str(), "wb"))) {
        event("error cannot write %s: %s", req.file.c_str(), std::strerror(errno));
        return;
    }
    // Whatever is already queued goes first.
    while (!sim.outbox.empty()) {
        int wait = sim.outbox.flush_due();
        if (wait > 0) sleep_us(wait * 1000L);
    }
    XorShift rng(req.seed);
    std::string buf;
    long sent = 0;
    unsigned long long total = 0;
    long since_pause = 0, bytes_since_pause = 0;
    for (; sent < req.count && !stop_requested(); ++sent) {
        auto length = static_cast<size_t>(rng.between(static_cast<uint64_t>(req.min_length),
                                                      static_cast<uint64_t>(req.max_length)));
        buf.resize(length);
        for (size_t i = 0; i < length; ++i) buf[i] = static_cast<char>(rng.next() >> 24);
        if (sim.opt.pace_us < 0) wait_queue_low(sim.fd);
        if (!send_datagram(sim.fd, sim.terminal, buf.data(), length)) break;
        if (out) std::fwrite(buf.data(), 1, length, out);
        total += length;
        if (sim.opt.pace_us >= 0) {
            if (sim.opt.pace_us > 0) sleep_us(sim.opt.pace_us);
            continue;
        }
        ++since_pause;
        bytes_since_pause += static_cast<long>(length);
        if (since_pause >= pause_every || bytes_since_pause >= pause_bytes) {
            sleep_us(pause_us);
            since_pause = bytes_since_pause = 0;
        }
    }
    if (out) std::fclose(out);
    event("flood done %ld %llu", sent, total);
}
