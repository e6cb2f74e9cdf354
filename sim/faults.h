// Fault injection in the download replies. Packets are numbered per
// download: 0 = information packet, 1.. = data packets. A packet that is
// sent again after a NAK keeps its number.
//
// NAK and silence decide whether the packet is looked at at all. An empty,
// bad or garbage answer replaces the reply and the packet is not accepted.
// Drop, duplicate and delay act on the reply on its way out only: the
// packet itself was accepted.
#pragma once

#include "options.h"
#include "rng.h"

#include <map>
#include <string>
#include <vector>

class Faults {
  public:
    explicit Faults(const FaultOptions& options) : opt_(options), rng_(options.seed) {}

    void begin_download() {
        arrivals_.clear();
        random_nak_packet_ = -1;
        random_naks_ = 0;
    }
    bool silent(long k) const { return opt_.silent_from >= 0 && k >= opt_.silent_from; }
    // Counts an arrival of packet k; true when it must be NAKed regardless.
    bool force_nak(long k);

    enum class Replacement { none, empty, bad_byte, garbage };
    // Whether the reply to packet k is replaced; fills in the bytes sent instead.
    Replacement replacement(long k, std::string& bytes);

    struct Send {
        std::string bytes;
        long delay_ms;
    };
    // Whether any fault drops, delays or repeats replies; when none does, a
    // reply goes out as it is.
    bool shapes_replies() const {
        return opt_.drop_rate > 0.0 || !opt_.delay_ms.empty() || !opt_.dup_reply.empty() ||
               opt_.delay_rate > 0.0;
    }
    // The datagrams that actually carry `reply` to packet k (none if dropped).
    std::vector<Send> deliver(long k, const std::string& reply);

  private:
    const FaultOptions& opt_;
    XorShift rng_;
    std::map<long, long> arrivals_;
    long random_nak_packet_ = -1; // the packet the random NAKs below were for
    int random_naks_ = 0;         // ... and how many it has had in a row
};
