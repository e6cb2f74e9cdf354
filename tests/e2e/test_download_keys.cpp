// Download hot keys end to end that other tests leave out: Alt+F10 (LOADR
// and no run command afterwards), Alt+F9 with an empty list (its marker
// only) and Alt+E with a valid name (sent at the next pass of the service
// loop, without the controller's '!').
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session.h"

using namespace e2e;

namespace {

using Datagrams = std::vector<std::string>;

constexpr size_t PACKET = 260;

std::string program_bytes() {
    std::string s(700, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 13 + 5);
    return s;
}

void program_and_settings(const TempDir& dir) {
    dir.write("tavrel.ini", "FPROG.BIN A5\n"); // no auto-download list
    dir.write("PROG.BIN", program_bytes());
}

// What came after the last packet, up to the marker.
Datagrams after_last_packet(const Datagrams& all) {
    size_t last = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].size() == PACKET) last = i + 1;
    return Datagrams(all.begin() + static_cast<long>(last), all.end());
}

size_t packets(const Datagrams& all) {
    size_t n = 0;
    for (auto& d : all) n += d.size() == PACKET;
    return n;
}

TEST(DownloadKeys, AltF10LoadsWithLoadrAndRunsNothing) {
    LinkedSession s({"--no-echo"}, {}, program_and_settings);
    size_t first = s.sim.received().size();
    size_t m = s.terminal->mark();
    s.terminal->type(keys::alt_f(10));
    ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700"));
    EXPECT_EQ(s.sim.saved("PROG.BIN"), program_bytes());
    ASSERT_TRUE(s.sim.wait_event("load LOADR"));
    Datagrams all = s.sent_from(first);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0], "LOADR\r");
    EXPECT_EQ(packets(all), 4u);
    EXPECT_EQ(after_last_packet(all), Datagrams{}) << "no runr after Alt+F10";
    std::string screen = s.terminal->screen_since(m);
    EXPECT_EQ(screen.rfind("[ALT_F10]", 0), 0u) << screen;
    EXPECT_EQ(screen.find("[F10]"), std::string::npos);
}

TEST(DownloadKeys, AltF9WithAnEmptyListPrintsItsMarkerOnly) {
    LinkedSession s({"--no-echo"}, {}, program_and_settings);
    size_t first = s.sim.received().size();
    size_t m = s.terminal->mark();
    s.terminal->type(keys::alt_f(9));
    ASSERT_TRUE(s.terminal->wait_for("[ALT_F9]", WAIT, m));
    EXPECT_EQ(s.sent_from(first), Datagrams{}) << "nothing sent";
    // No flag changed: a '!' from the controller now starts no download.
    s.sim.command("send Ready to receive a file!\\r\\n");
    ASSERT_TRUE(s.terminal->wait_for("Ready to receive a file!", WAIT, m));
    size_t after = s.sim.received().size();
    EXPECT_EQ(s.sent_from(after), Datagrams{});
    std::string screen = s.terminal->screen_since(m);
    EXPECT_EQ(screen.find("[ALT_F9]["), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Load file:"), std::string::npos) << screen;
}

TEST(DownloadKeys, AltEWithAValidNameSendsWithoutTheControllersTrigger) {
    // The simulator takes an information packet as the start of a download.
    LinkedSession s({"--no-echo", "--hold-console", "3000"}, {}, program_and_settings);
    size_t first = s.sim.received().size();
    size_t m = s.terminal->mark();
    s.terminal->type(keys::alt('e'));
    ASSERT_TRUE(s.terminal->wait_for("Input filename:", WAIT, m));
    s.terminal->type("C:\\WORK\\PROG.BIN\r");
    ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700"));
    EXPECT_EQ(s.sim.saved("PROG.BIN"), program_bytes());
    Datagrams all = s.sent_from(first);
    // Only the file went out: no load command before it, no run command after.
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(packets(all), 4u);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(std::string(all[0].c_str() + 2), "PROG.BIN");
    std::string screen = s.terminal->screen_since(m);
    EXPECT_EQ(screen.find('!'), std::string::npos) << screen;
    EXPECT_NE(screen.find("Load file:PROG.BIN"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Transfer time is: "), std::string::npos) << screen;
}

} // namespace
