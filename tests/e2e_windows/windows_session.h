// The Windows build of the terminal (tavrel.exe under wine, chosen with
// TAVREL_E2E_TERMINAL) in a pseudo-terminal, linked to the Linux controller
// simulator on loopback. Wine's console turns console attributes into SGR
// sequences and the title into OSC 0, and draws the screen with its own
// cursor moves, so these tests look for what the screen comes to show.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// Wine starts slowly on a loaded machine: generous bounds, never sleeps.
constexpr Duration WINE_START = 120000ms;
constexpr Duration WINE_STEP = 30000ms;

// The title sequence the console is given for a connection to the port.
std::string connect_title(const std::string& address, int port);

// A directory of this machine as the Windows program sees it (wine's Z:).
std::string windows_path(const std::string& posix_path);

// The suite's tavrel.exe as the Windows programs see it (the last word of
// TAVREL_E2E_TERMINAL, on wine's Z:).
std::string windows_exe();

// While it lives, the terminals started run `command` (words separated by
// blanks, e.g. "wine cmd /c type keys.txt | Z:\dir\tavrel.exe")
// in place of the suite's terminal command, followed by their arguments.
class CommandInstead {
  public:
    explicit CommandInstead(const std::string& command);
    ~CommandInstead();
    CommandInstead(const CommandInstead&) = delete;
    CommandInstead& operator=(const CommandInstead&) = delete;

  private:
    std::string saved_;
};

struct WindowsSession {
    // Starts the simulator with sim_args and the terminal in a scratch
    // directory, once `files` are written there (name, bytes); waits until
    // the link is up and the simulator has the first datagram (Ctrl+A).
    explicit WindowsSession(const std::vector<std::string>& sim_args = {"--no-echo"},
                            const std::vector<std::pair<std::string, std::string>>& files = {},
                            const std::vector<std::string>& extra_args = {});
    ~WindowsSession();
    // Types a marker key and returns every datagram from `first` up to it.
    std::vector<std::string> sent_from(size_t first, const std::string& marker = "\x01");
    // Types Alt+X and returns the exit code.
    int quit();

    TempDir dir;
    Sim sim;
    std::unique_ptr<Terminal> terminal;
};

} // namespace e2e
