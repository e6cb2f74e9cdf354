// The end-to-end fixture: the terminal linked to the controller simulator,
// set up as a test needs it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// How a LinkedSession starts.
struct SessionSetup {
    std::vector<std::string> sim_args = {"--no-echo"};
    std::vector<std::string> args; // the terminal's, besides the simulator's address
    // Puts the test's files into the scratch directory before the start.
    std::function<void(const TempDir&)> prepare;
    // A settings file (tavrel.ini) written before the start, when not empty;
    // with ini_names_sim it begins with a line naming the simulator.
    std::string ini;
    bool ini_names_sim = false;
    // true: the link is up, the simulator has the terminal's first datagram
    // (a Ctrl+A probe, datagram 0); false: nothing is sent, the keyboard is
    // read key by key.
    bool probe = true;
};

// A terminal linked to a simulator, started in a scratch directory. Ends
// with Alt+X, and expects exit status 0.
struct LinkedSession {
    explicit LinkedSession(const SessionSetup& setup);
    explicit LinkedSession(const std::vector<std::string>& sim_args = {"--no-echo"},
                           const std::vector<std::string>& extra_args = {},
                           const std::function<void(const TempDir&)>& prepare = {});
    ~LinkedSession();
    // Opens the command prompt and types the line; returns the screen mark
    // from before the prompt.
    size_t prompt(const std::string& line);
    // The same, then waits for each text the program answers with.
    void prompt(const std::string& line, const std::vector<std::string>& expected,
                Duration limit = WAIT);
    // Types the keys and waits for each text the program answers with.
    void answer(const std::string& typed, const std::vector<std::string>& expected,
                Duration limit = WAIT);
    // Types a marker key and returns every datagram from `first` up to it,
    // the marker left out: once the marker is in, the key thread has finished
    // whatever it was doing before.
    std::vector<std::string> sent_from(size_t first, const std::string& marker = "\x01");
    // What the simulator received from datagram `first` on.
    std::vector<std::string> sent_since(size_t first);
    // The download packets among them.
    std::vector<std::string> packets_from(size_t first);
    // The terminal still serves the link: a typed key reaches the controller
    // (and nothing else goes with it); with a tag, the controller's text
    // "still-TAG" reaches the screen too.
    void expect_serving(const std::string& tag = "");

    TempDir dir;
    Sim sim;
    std::unique_ptr<Terminal> terminal;
};

} // namespace e2e
