/*
 * Gives the Windows-build tests the strings they match on and a running session. connect_title and
 * windows_path build the title and drive-Z forms that the screen shows. CommandInstead swaps the
 * terminal command held in TAVREL_E2E_TERMINAL for as long as it lives. WindowsSession writes the
 * files, starts the terminal and waits for its title and key thread. sent_from reads back what was
 * sent by typing a marker and waiting until it arrives last.
 */
#include "windows_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace e2e {

std::string connect_title(const std::string& address, int port) {
    return "\x1b]0;[UDP]Connect to " + address + ":" + std::to_string(port) + " path=";
}

std::string windows_path(const std::string& posix_path) {
    std::string out = "Z:";
    // Each slash becomes a backslash, so "/tmp/d" gives "Z:\tmp\d".
    for (char c : posix_path) out += c == '/' ? '\\' : c;
    return out;
}

std::string windows_exe() {
    const char* command = std::getenv("TAVREL_E2E_TERMINAL");
    std::istringstream in(command ? command : "");
    std::string last;
    // Keeps only the last blank-separated word, so "wine /b/tavrel.exe" gives "/b/tavrel.exe". An
    // unset variable leaves it empty, and the result is "Z:".
    for (std::string word; in >> word;) last = word;
    return windows_path(last);
}

CommandInstead::CommandInstead(const std::string& command) {
    const char* saved = std::getenv("TAVREL_E2E_TERMINAL");
    saved_ = saved ? saved : "";
    setenv("TAVREL_E2E_TERMINAL", command.c_str(), 1);
}

CommandInstead::~CommandInstead() {
    setenv("TAVREL_E2E_TERMINAL", saved_.c_str(), 1);
}

WindowsSession::WindowsSession(const std::vector<std::string>& sim_args,
                               const std::vector<std::pair<std::string, std::string>>& files,
                               const std::vector<std::string>& extra_args)
    : sim(sim_args) {
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
    terminal = std::make_unique<Terminal>(sim.terminal_args(extra_args), dir.path());
    EXPECT_TRUE(terminal->wait_for(connect_title("127.0.0.1", sim.port()), WINE_START))
        << terminal->screen();
    EXPECT_TRUE(terminal->wait_for("[Begin Key Thread...]", WINE_STEP));
    // The simulator answers whoever sent to it last.
    terminal->type("\x01");
    EXPECT_TRUE(sim.wait_received(1, WINE_STEP)) << terminal->screen();
}

WindowsSession::~WindowsSession() {
    // Types Alt+X only while running() reports the process alive.
    if (terminal->running()) quit();
}

int WindowsSession::quit() {
    terminal->type(keys::alt('x'));
    return terminal->wait_exit(WINE_STEP);
}

std::vector<std::string> WindowsSession::sent_from(size_t first, const std::string& marker) {
    terminal->type(marker);
    EXPECT_TRUE(eventually(
        [&] {
            auto all = sim.received();
            return all.size() > first && all.back() == marker;
        },
        WINE_STEP))
        << terminal->screen();
    auto all = sim.received();
    if (all.size() <= first) return {};
    // Drops the last entry, which is the marker the wait above looked for, so only the datagrams
    // typed before it come back.
    return std::vector<std::string>(all.begin() + static_cast<long>(first), all.end() - 1);
}

} // namespace e2e
