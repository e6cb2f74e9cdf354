// The interactive terminal end to end: start-up, typed keys as datagrams,
// what the controller sends on the screen, and the ways out.
#include <gtest/gtest.h>

#include <csignal>
#include <termios.h>

#include "harness.h"

using namespace e2e;

namespace {

TEST(TerminalCore, UnknownOptionPrintsUsageAndExitsWithOne) {
    TempDir dir;
    Terminal t({"-p:7", "-x", "-s:1.2.3.4"}, dir.path());
    EXPECT_EQ(t.wait_exit(), 1);
    std::string screen = t.screen();
    EXPECT_NE(screen.find("usage: client [-p:x] [-s:IP]\r\n\r\n"
                          "       /p:x      Remote port to send to\r\n"
                          "       /s:IP     Server\xA1\xA6s IP address or host name\r\n"),
              std::string::npos);
    EXPECT_FALSE(dir.exists("tavrel.ini"));
}

TEST(TerminalCore, TypedKeysGoOutOneByteEach) {
    TempDir dir;
    Sim sim({"--no-echo"});
    Terminal t(sim.terminal_args(), dir.path());
    ASSERT_TRUE(t.wait_for("[Begin Key Thread...]"));
    std::this_thread::sleep_for(200ms);
    t.type("a");
    t.type("\r");
    t.type("\x7f");
    t.type("\xc3\xa9");
    ASSERT_TRUE(sim.wait_received(5));
    auto got = sim.received();
    std::vector<std::string> expected = {"a", "\r", "\b", "\xc3", "\xa9"};
    EXPECT_EQ(got, expected);
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

} // namespace
