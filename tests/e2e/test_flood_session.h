// The terminal against the simulator with logging switched on at the
// prompt, for the flood tests: the log file and the simulator's record of
// what it sent can then be compared byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "harness.h"

namespace e2e {

inline size_t file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// The first place where two byte strings differ, for a readable failure.
inline std::string first_difference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(i);
}

// Numbers one a line, as the simulator's flood writes the datagram lengths.
inline std::vector<size_t> read_numbers(const std::string& path) {
    std::vector<size_t> out;
    std::ifstream in(path);
    size_t n;
    while (in >> n) out.push_back(n);
    return out;
}

struct LoggingSession {
    TempDir dir;
    Sim sim{{"--no-echo"}};
    Terminal term{sim.terminal_args(), dir.path()};

    LoggingSession() {
        EXPECT_TRUE(term.wait_for("[UDP]Connect to"));
        EXPECT_TRUE(term.wait_for("[Begin Key Thread...]"));
        term.type("\x01"); // the simulator learns the terminal's address
        EXPECT_TRUE(sim.wait_received(1));
        size_t m = term.mark();
        term.type(keys::alt('c'));
        EXPECT_TRUE(term.wait_for("tavrelCmd:", WAIT, m));
        term.type("L log.txt\r");
        EXPECT_TRUE(term.wait_for("Creat file(log.txt) success!", WAIT, m));
    }
    ~LoggingSession() {
        if (term.running()) {
            term.type(keys::alt('x'));
            term.wait_exit();
        }
    }
    std::string log_path() const { return dir.file("log.txt"); }
    std::string sim_file(const std::string& name) const { return sim.save_dir() + "/" + name; }
};

} // namespace e2e
