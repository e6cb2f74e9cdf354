// For the flood tests: the linked session with logging switched on at the
// prompt, so that the log file and the simulator's record of what it sent
// can be compared byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "session.h"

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

// Switches logging to log.txt on at the prompt.
inline void log_to_file(LinkedSession& s) {
    size_t m = s.prompt("L log.txt");
    EXPECT_TRUE(s.terminal->wait_for("Creat file(log.txt) success!", WAIT, m));
}

inline std::string log_path(const LinkedSession& s) {
    return s.dir.file("log.txt");
}

// A file the simulator wrote in its directory.
inline std::string sim_file(const LinkedSession& s, const std::string& name) {
    return s.sim.save_dir() + "/" + name;
}

} // namespace e2e
