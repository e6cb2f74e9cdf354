// Waits on states the terminal reaches rather than on time: the keyboard
// read key by key, and a marker datagram behind everything sent before it.
#pragma once

#include <string>
#include <termios.h>
#include <vector>

#include "harness.h"

namespace e2e {

// The key thread has started and the pseudo-terminal is out of line input:
// from now on each typed key is read as it comes.
inline bool wait_keys_ready(Terminal& t) {
    return t.wait_for("[Begin Key Thread...]") &&
           eventually([&] { return (t.local_flags() & ICANON) == 0; });
}

// Types the marker key and returns every datagram the simulator received
// from `first` up to the marker, the marker left out. Whatever was sent
// before the key (and would be a late extra datagram) is then in the list.
inline std::vector<std::string> received_until_marker(Terminal& t, Sim& sim, size_t first,
                                                      const std::string& marker = "\x01") {
    size_t before = sim.received().size();
    t.type(marker);
    bool in = eventually([&] {
        auto all = sim.received();
        return all.size() > before && all.back() == marker;
    });
    auto all = sim.received();
    if (!in || all.size() <= first) return {"(no marker: " + std::to_string(all.size()) + ")"};
    return std::vector<std::string>(all.begin() + static_cast<long>(first), all.end() - 1);
}

} // namespace e2e
