// Downloads from tavrel.exe under wine to the Linux simulator: the saved copy
// is byte-identical, a packet answered NAK, NAK, ACK goes on, three NAKs end
// the transfer, a controller that stops answering ends it after the wait,
// and F8 sends the run command after its download.
#include <gtest/gtest.h>

#include <thread>

#include "windows_session.h"

using namespace e2e;

namespace {

constexpr size_t PACKET = 260;
const std::string TIME_TEXT = "Transfer time is: ";

std::string content_of(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

std::vector<std::string> packets_from(Sim& sim, size_t first) {
    std::vector<std::string> out;
    auto all = sim.received();
    for (size_t i = first; i < all.size(); ++i)
        if (all[i].size() == PACKET) out.push_back(all[i]);
    return out;
}

// F9, the name typed at the prompt, up to the end of the transfer. Returns
// the screen from the key on.
std::string download_with_f9(WindowsSession& s, const std::string& name) {
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::f(9));
    EXPECT_TRUE(s.terminal->wait_for("Input filename:", WINE_STEP, mark));
    // The prompt takes the keyboard from the key thread just after it is
    // shown, and nothing on the screen says when: keys typed before that go
    // to the key thread (as on Linux, where 50 ms are waited; wine is slower).
    std::this_thread::sleep_for(300ms);
    s.terminal->type(name + "\r");
    EXPECT_TRUE(s.terminal->wait_for(TIME_TEXT, WINE_STEP, mark)) << s.terminal->screen_since(mark);
    return s.terminal->screen_since(mark);
}

struct NakCase {
    const char* name;
    std::string nak; // the simulator's --nak K:N
    size_t size;
    bool saved;
    size_t packets; // information packet included
};

class WindowsDownload : public ::testing::TestWithParam<NakCase> {};

TEST_P(WindowsDownload, F9SendsTheFile) {
    const NakCase& c = GetParam();
    std::string content = content_of(c.size, 7);
    WindowsSession s({"--no-echo", "--nak", c.nak}, {{"N.BIN", content}});
    std::string screen = download_with_f9(s, "N.BIN");
    auto packets = packets_from(s.sim, 0);
    EXPECT_EQ(packets.size(), c.packets) << screen;
    if (c.saved) {
        ASSERT_TRUE(s.sim.wait_event("saved N.BIN " + std::to_string(c.size), WINE_STEP));
        EXPECT_EQ(s.sim.saved("N.BIN"), content);
        ASSERT_GE(packets.size(), 4u);
        EXPECT_EQ(packets[1], packets[2]); // block 1 again after each NAK
        EXPECT_EQ(packets[2], packets[3]);
    } else {
        EXPECT_NE(screen.find("Block 1"), std::string::npos);
        EXPECT_EQ(screen.find("Block 2"), std::string::npos);
        EXPECT_FALSE(s.sim.wait_event("saved", 300ms));
    }
    EXPECT_EQ(s.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Naks, WindowsDownload,
                         ::testing::Values(
                             // 70000 bytes: 274 blocks, the first one three times.
                             NakCase{"NakNakAckGoesOnAndTheCopyIsByteIdentical", "1:2", 70000, true,
                                     1 + 274 + 2},
                             NakCase{"ThreeNaksEndTheTransfer", "1:3", 600, false, 1 + 3}),
                         [](const ::testing::TestParamInfo<NakCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(WindowsDownloadRun, F8DownloadsTheProgramAndRunsIt) {
    std::string content = content_of(700, 6);
    // The settings file as Windows writes it, with CR LF line ends.
    WindowsSession s({"--no-echo"},
                     {{"PROG.BIN", content}, {"tavrel.ini", "FPROG.BIN A5 Aabc \r\n"}});
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::f(8));
    ASSERT_TRUE(s.terminal->wait_for("[F8]", WINE_STEP, mark));
    ASSERT_TRUE(s.terminal->wait_for("Load file:PROG.BIN", WINE_STEP, mark));
    ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700", WINE_STEP));
    EXPECT_EQ(s.sim.saved("PROG.BIN"), content);
    ASSERT_TRUE(s.sim.wait_event("run PROG.BIN 5 abc", WINE_STEP)) << s.sim.events();
    auto all = s.sim.received();
    size_t last_packet = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].size() == PACKET) last_packet = i;
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(last_packet) + 1, all.end()),
              (std::vector<std::string>{"PROG.BIN", " ", "5", " ", "abc", "\r"}));
    EXPECT_EQ(s.quit(), 0);
}

// The wait for an answer runs out (the receive is cancelled): the transfer
// ends, and the link socket goes on taking the controller's data and sending
// keys.
TEST(WindowsDownloadRun, SilentControllerEndsTheTransferAndTheLinkGoesOn) {
    std::string content = content_of(2000, 5);
    WindowsSession s({"--no-echo", "--silent", "3"}, {{"S.BIN", content}});
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::f(9));
    ASSERT_TRUE(s.terminal->wait_for("Input filename:", WINE_STEP, mark));
    std::this_thread::sleep_for(300ms); // as in download_with_f9
    s.terminal->type("S.BIN\r");
    ASSERT_TRUE(s.terminal->wait_for("No reply from the controller", WINE_STEP, mark))
        << s.terminal->screen_since(mark);
    EXPECT_EQ(packets_from(s.sim, 0).size(), 4u); // 0 to 3, the last one unanswered
    s.sim.command("send still here");
    EXPECT_TRUE(s.terminal->wait_for("still here", WINE_STEP, mark));
    size_t before = s.sim.received().size();
    s.terminal->type("k");
    EXPECT_EQ(s.sent_from(before), std::vector<std::string>{"k"});
    EXPECT_EQ(s.quit(), 0);
}

} // namespace
