// Failures that say so, on the terminal: a transfer that ends without its
// last ACK is named in red with its reason after the usual lines (an Alt+E
// answered with '?' must not read like success), and a slash command word
// that matches nothing is named at the prompt.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "session.h"

using namespace e2e;

namespace {

const std::string RED = "\x1b[0;31m";

TEST(FailureLines, AltEAnsweredWithQuestionMarkIsAFailure) {
    TempDir dir;
    dir.write("prog.bin", std::string(700, 'p')); // 3 blocks
    UdpPeer controller;
    Terminal t({"-s:127.0.0.1", "-p:" + std::to_string(controller.port())}, dir.path());
    ASSERT_TRUE(t.wait_for("[UDP]Connect to 127.0.0.1"));
    size_t m = t.mark();
    t.type(keys::alt('e'));
    ASSERT_TRUE(t.wait_for("Input filename:", WAIT, m));
    t.type("prog.bin\r");
    std::string packet;
    ASSERT_TRUE(controller.recv(&packet));
    ASSERT_EQ(packet.size(), 260u);
    controller.reply("?");
    const std::string red_text =
        RED + "Download of prog.bin failed: the controller answered 0x3F instead of ACK at the "
              "file information (3 blocks)\r\n\r\x1b[0m";
    ASSERT_TRUE(t.wait_for(red_text, WAIT, m)) << t.screen_since(m);
    std::string screen = t.screen_since(m);
    size_t time_line = screen.find("Transfer time is: ");
    size_t red_line = screen.find(red_text);
    ASSERT_NE(time_line, std::string::npos) << screen;
    ASSERT_NE(red_line, std::string::npos) << screen;
    EXPECT_LT(time_line, red_line) << "the usual lines first";
    // On a terminal there is no line for machines.
    EXPECT_EQ(screen.find("transfer prog.bin"), std::string::npos) << screen;
}

TEST(FailureLines, ThreeNaksAreNamedWithTheirBlock) {
    LinkedSession s({"--no-echo", "--nak", "3:3"}, {},
                    [](const TempDir& d) { d.write("prog.bin", std::string(1000, 'q')); });
    Terminal& t = *s.terminal;
    size_t m = s.prompt("/load prog.bin");
    ASSERT_TRUE(t.wait_for("failed", WAIT, m));
    EXPECT_TRUE(
        t.wait_for(RED + "Download of prog.bin failed: three NAKs at block 3 of 4\r\n\r", WAIT, m))
        << t.screen_since(m);
}

TEST(FailureLines, UnknownSlashCommandAtThePrompt) {
    LinkedSession s;
    Terminal& t = *s.terminal;
    size_t m = s.prompt("/sendhexx 41");
    EXPECT_TRUE(t.wait_for("[CMD Error: unknown command: sendhexx]\r\n", WAIT, m))
        << t.screen_since(m);
    // Nothing was sent for it: the next datagram is the marker.
    EXPECT_TRUE(s.sent_from(1).empty());
}

} // namespace
