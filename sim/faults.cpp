/*
 * Decides, by packet number within a download, which injected fault applies to a reply: force_nak
 * checks the fixed and the random NAKs, replacement substitutes the reply's bytes, and deliver
 * turns the reply into the datagrams that carry it out. Every random choice is drawn from the one
 * seeded generator, so the same seed and the same sequence of calls give the same faults.
 */
#include "faults.h"

#include "events.h"

namespace {
constexpr uint8_t ack = 0x06;
constexpr uint8_t nak = 0x15;
} // namespace

bool Faults::force_nak(long k) {
    auto it = opt_.nak.find(k);
    if (it != opt_.nak.end()) { // arrivals are counted only where they matter
        // With --nak 3:2 the first two arrivals of packet 3 are NAKed, and the third goes on to
        // the random check.
        long seen = ++arrivals_[k];
        if (seen <= it->second) {
            event("fault nak packet %ld", k);
            return true;
        }
    }
    // Random NAKs make the sender send again; a third in a row would make it
    // give up, which is not what they are for.
    if (opt_.nak_rate <= 0.0) return false;
    // A new packet number restarts the run of random NAKs, so the limit counts only repeated
    // arrivals of a single packet.
    if (k != random_nak_packet_) {
        random_nak_packet_ = k;
        random_naks_ = 0;
    }
    // After two random NAKs in a row the next arrival is let through and the count is cleared, so
    // whatever the rate, no packet gets more than two random NAKs in a row.
    if (random_naks_ >= 2 || rng_.uniform() >= opt_.nak_rate) {
        random_naks_ = 0;
        return false;
    }
    ++random_naks_;
    event("fault nak packet %ld", k);
    return true;
}

Faults::Replacement Faults::replacement(long k, std::string& bytes) {
    // Only the first matching replacement applies, checked in the order empty, bad byte, garbage.
    if (opt_.empty_at.contains(k)) {
        bytes.clear();
        event("fault empty packet %ld", k);
        return Replacement::empty;
    }
    auto bad = opt_.bad_reply.find(k);
    if (bad != opt_.bad_reply.end()) {
        bytes.assign(1, static_cast<char>(bad->second));
        event("fault bad-reply packet %ld %02x", k, bad->second);
        return Replacement::bad_byte;
    }
    if (opt_.garbage_at.contains(k)) {
        bytes.clear();
        while (bytes.size() < 16) {
            // Each byte is the top byte of one generator step; ACK and NAK are skipped, so the
            // garbage never holds a byte that reads as a valid answer.
            auto b = static_cast<uint8_t>(rng_.next() >> 24);
            if (b != ack && b != nak) bytes += static_cast<char>(b);
        }
        event("fault garbage packet %ld", k);
        return Replacement::garbage;
    }
    return Replacement::none;
}

std::vector<Faults::Send> Faults::deliver(long k, const std::string& reply) {
    // A dropped reply yields no send at all, so no delay or duplicate applies to it.
    if (opt_.drop_rate > 0.0 && rng_.uniform() < opt_.drop_rate) {
        event("fault drop packet %ld", k);
        return {};
    }
    long delay = 0;
    auto d = opt_.delay_ms.find(k);
    // A fixed delay for this packet takes precedence, and then no random delay is drawn.
    if (d != opt_.delay_ms.end()) {
        delay = d->second;
        event("fault delay packet %ld %ld", k, delay);
    } else if (opt_.delay_rate > 0.0 && rng_.uniform() < opt_.delay_rate) {
        delay = static_cast<long>(rng_.between(1, static_cast<uint64_t>(opt_.delay_rate_ms)));
        event("fault delay packet %ld %ld", k, delay);
    }
    std::vector<Send> sends{{reply, delay}};
    // The duplicate carries the same delay as the first copy.
    if (opt_.dup_reply.contains(k)) {
        event("fault dup packet %ld", k);
        sends.push_back({reply, delay});
    }
    return sends;
}
