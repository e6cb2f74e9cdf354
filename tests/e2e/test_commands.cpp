// Slash commands end to end, typed at the command prompt: a load command
// downloads through the controller simulator and holds the keyboard until the
// transfer is over; a missing file sends nothing; the raw sends keep their
// datagram boundaries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session.h"
#include "waits.h"

using namespace e2e;

namespace {

using Datagrams = std::vector<std::string>;
constexpr size_t PACKET = 260;

std::string content_of(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

TEST(CommandsE2E, LoadDownloadsTheFileAndReturnsAfterIt) {
    LinkedSession s;
    const std::string content = content_of(1000); // four data packets
    s.dir.write("a.bin", content);
    size_t before = s.sim.received().size();
    s.prompt("/load a.bin");
    // Typed at once: stays queued until the load command has returned.
    s.terminal->type("\x01");
    ASSERT_TRUE(s.sim.wait_event("saved a.bin 1000")) << s.terminal->screen() << s.sim.events();
    ASSERT_TRUE(eventually([&] { return s.sim.received().back() == "\x01"; }));
    auto got = s.sim.received();
    got.erase(got.begin(), got.begin() + static_cast<long>(before));
    ASSERT_GE(got.size(), 7u);
    EXPECT_EQ(got.front(), "LOAD\r");
    for (size_t i = 1; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].size(), PACKET) << i;
    EXPECT_EQ(got.size(), 1u + 5u + 1u); // command, information packet, 4 blocks, the key
    EXPECT_EQ(s.sim.saved("a.bin"), content);
}

TEST(CommandsE2E, LoadCommandsSendTheirOwnText) {
    LinkedSession s;
    s.dir.write("b.bin", "hello");
    for (const char* command : {"loadr", "UPLOAD"}) {
        size_t before = s.sim.received().size();
        s.prompt(std::string("/") + command + " b.bin");
        auto got = s.sent_from(before);
        ASSERT_EQ(got.size(), 3u) << command; // the command, information packet, one block
        EXPECT_EQ(got[0], command == std::string("loadr") ? "LOADR\r" : "UPLOAD\r");
        EXPECT_EQ(got[1].size(), PACKET);
    }
}

TEST(CommandsE2E, LoadOfAMissingFileSendsNothing) {
    LinkedSession s;
    size_t before = s.sim.received().size();
    size_t mark = s.prompt("/load missing.bin");
    EXPECT_TRUE(s.terminal->wait_for("[Can not find the file:missing.bin]\r\n", WAIT, mark));
    EXPECT_TRUE(s.sent_from(before).empty());
}

TEST(CommandsE2E, RawSendsKeepTheirDatagrams) {
    LinkedSession s;
    const struct {
        const char* line;
        Datagrams expected;
    } table[] = {
        {"/senddata abc,def  ghi", {"abc", " ", "def", " ", "ghi"}},
        {"/SENDCMD run\tnow", {"run", " ", "now", "\r"}},
        {"/sendcmd", {"\r"}},
        {"/sendhex 41 A1B2 5 \"x\"", {"\x41\xA1\xB2\x05x\""}},
        {"/sendhex zz", {}},
    };
    for (const auto& row : table) {
        size_t before = s.sim.received().size();
        s.prompt(row.line);
        EXPECT_EQ(s.sent_from(before), row.expected) << row.line;
    }
}

// A controller that never asks for the file must not hold the keyboard for
// good: the load command gives up, and a late '!' starts nothing.
TEST(CommandsE2E, LoadGivesUpWhenTheControllerNeverAsks) {
    TempDir dir;
    dir.write("a.bin", "data");
    UdpPeer controller;
    Terminal terminal({"-s:127.0.0.1", "-p:" + std::to_string(controller.port())}, dir.path());
    ASSERT_TRUE(wait_keys_ready(terminal));
    size_t mark = terminal.mark();
    terminal.type(keys::alt('c'));
    ASSERT_TRUE(terminal.wait_for("tavrelCmd:", WAIT, mark));
    terminal.type("/load a.bin\r");
    std::string got;
    ASSERT_TRUE(controller.recv(&got));
    EXPECT_EQ(got, "LOAD\r");
    EXPECT_TRUE(terminal.wait_for("[CMD Error: no download request from the controller.]\r\n",
                                  20000ms, mark));
    terminal.type("k");
    ASSERT_TRUE(controller.recv(&got));
    EXPECT_EQ(got, "k");
    controller.reply("late!");
    // Once the '!' is on the screen it has been handled: the next datagram
    // is the marker key typed after it, not a file name or a packet.
    ASSERT_TRUE(terminal.wait_for("late!", WAIT, mark));
    terminal.type("\x01");
    ASSERT_TRUE(controller.recv(&got));
    EXPECT_EQ(hex(got), hex("\x01"));
    terminal.type(keys::alt('x'));
    EXPECT_EQ(terminal.wait_exit(), 0);
}

} // namespace
