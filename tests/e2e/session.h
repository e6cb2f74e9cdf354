// The usual set-up of an end-to-end test: the terminal linked to the
// controller simulator, with the link up.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// A terminal linked to a simulator, started in a scratch directory once
// `prepare` has put its fixtures there, with the link up: the simulator has
// the terminal's first datagram (a Ctrl+A probe, datagram 0). Ends with Alt+X.
struct LinkedSession {
    explicit LinkedSession(const std::vector<std::string>& sim_args = {"--no-echo"},
                           const std::vector<std::string>& extra_args = {},
                           const std::function<void(const TempDir&)>& prepare = {});
    ~LinkedSession();
    // Opens the command prompt and types the line; returns the screen mark
    // from before the prompt.
    size_t prompt(const std::string& line);
    // Types a marker key and returns every datagram from `first` up to it,
    // the marker left out: once the marker is in, the key thread has finished
    // whatever it was doing before.
    std::vector<std::string> sent_from(size_t first, const std::string& marker = "\x01");

    TempDir dir;
    Sim sim;
    std::unique_ptr<Terminal> terminal;
};

} // namespace e2e
