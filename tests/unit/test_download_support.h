// Shared by the download unit tests: a scratch working directory with files
// in it, and helpers over the datagrams the fake link recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/session.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "keyboard/key_reader.h"
#include "scratch_dir.h"
#include "settings/settings_state.h"

namespace dltest {

const std::string ACK_REPLY = "\x06";
const std::string NAK_REPLY = "\x15";

// Makes a fresh directory the working directory for the test's lifetime.
class ScratchFiles {
  public:
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path() + "/" + name, std::ios::binary) << bytes;
    }
    // Sets the file's access and modification time (seconds since 1970).
    void set_mtime(const std::string& name, time_t when) const {
        auto at = std::chrono::file_clock::from_sys(
            std::chrono::sys_seconds(std::chrono::seconds(static_cast<long long>(when))));
        std::error_code error;
        std::filesystem::last_write_time(path() + "/" + name, at, error);
        EXPECT_FALSE(error) << error.message();
    }
    const std::string& path() const { return scratch_.path(); }

  private:
    ScratchDir scratch_;
};

// n bytes of a pattern that differs from block to block.
inline std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256 * 13 + 1) & 0xFF);
    return s;
}

// The 260-byte datagrams, in order.
inline std::vector<std::string> packets() {
    std::vector<std::string> out;
    for (auto& d : fake::sent())
        if (d.size() == 260) out.push_back(d);
    return out;
}

// The datagrams sent after the last packet.
inline std::vector<std::string> after_packets() {
    auto all = fake::sent();
    size_t last = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].size() == 260) last = i + 1;
    return std::vector<std::string>(all.begin() + static_cast<long>(last), all.end());
}

inline unsigned count_of(const std::string& packet) {
    return static_cast<unsigned char>(packet[0]) | static_cast<unsigned char>(packet[1]) << 8;
}

inline void push_acks(int n) {
    for (int i = 0; i < n; ++i) fake::push_reply(ACK_REPLY);
}

inline void set_text(SettingsState& settings_state, char* field, size_t size,
                     const std::string& text) {
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    snprintf(field, size, "%s", text.c_str());
}

// A fresh session, settings, fake and key reader for every test.
class Fixture : public ::testing::Test {
  protected:
    void SetUp() override { fresh_process(); }
    Session session;
    SettingsState& settings_state = session.settings_state;
};

} // namespace dltest
