// Shared set-up of the settings tests: a fresh session, the recording fake and
// a private working directory for "tavrel.ini".
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/session.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "keyboard/key_reader.h"
#include "scratch_dir.h"
#include "settings/settings_state.h"
#include "text_file.h"

// Each test gets a reset process, a new Session and its own scratch directory. The relative name
// tavrel.ini in the helpers below therefore refers to that test's file.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_process();
        scratch_.emplace();
    }
    // Ending the scratch directory's lifetime here keeps one test's tavrel.ini from reaching the
    // next test.
    void TearDown() override { scratch_.reset(); }

    static void write_file(const std::string& bytes, const std::string& name = "tavrel.ini") {
        // Binary mode writes the bytes exactly, including NUL and CR, and replaces any earlier
        // content.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    // A missing file yields an empty string, since the stream has nothing to copy.
    static std::string read_file(const std::string& name = "tavrel.ini") {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::vector<std::string> list(const char (*entries)[LIST_ENTRY_SIZE]) {
        std::vector<std::string> out;
        // Stops at the first empty entry, as the settings code does, so entries behind a gap are
        // not reported.
        for (int i = 0; i < LIST_ENTRIES && entries[i][0]; ++i) out.push_back(entries[i]);
        return out;
    }
    static void set_list(char (*entries)[LIST_ENTRY_SIZE], const std::vector<std::string>& values) {
        // Every one of the LIST_ENTRIES slots is written, and those past the vector are set to ""
        // so nothing from before survives. Longer values are cut to LIST_ENTRY_SIZE-1 by snprintf.
        for (int i = 0; i < LIST_ENTRIES; ++i)
            std::snprintf(entries[i], LIST_ENTRY_SIZE, "%s",
                          i < static_cast<int>(values.size()) ? values[i].c_str() : "");
    }

    Session session;
    // Bound after session, which is declared first, so the reference always points into this
    // test's own Session.
    SettingsState& settings_state = session.settings_state;
    std::optional<ScratchDir> scratch_;
};
