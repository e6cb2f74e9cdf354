// tavrel.exe under wine: typed keys, hot keys, line mode, the controller's
// data in colour with erasing backspaces, the title, clearing, the orderly
// end, reconnection and the end on a receive failure of the link.
#include <gtest/gtest.h>

#include <regex>

#include "windows_session.h"

using namespace e2e;

namespace {

using Datagrams = std::vector<std::string>;

TEST(WindowsTerminal, TypedKeysAreOneByteDatagrams) {
    WindowsSession s;
    size_t before = s.sim.received().size();
    s.terminal->type("ab\t");
    EXPECT_EQ(s.sent_from(before), (Datagrams{"a", "b", "\t"}));
    EXPECT_EQ(s.quit(), 0);
}

TEST(WindowsTerminal, FunctionKeysAndAltLettersAreHotKeys) {
    WindowsSession s;
    size_t before = s.sim.received().size();
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::f(3));     // run
    s.terminal->type(keys::alt('d')); // the date
    s.terminal->type(keys::alt('t')); // the time
    s.terminal->type(keys::f(7));     // not in broadcast mode: nothing
    s.terminal->type(keys::f(10));    // LOADR, with both markers
    // The service loop sends the load command, after the keys' datagrams;
    // once it is there the controller asks for the file and the name prompt
    // takes the keys, so what was sent is read without a marker key.
    ASSERT_TRUE(s.sim.wait_event("load LOADR", WINE_STEP)) << s.terminal->screen_since(mark);
    auto all = s.sim.received();
    Datagrams sent(all.begin() + static_cast<long>(before), all.end());
    ASSERT_EQ(sent.size(), 4u) << s.terminal->screen_since(mark);
    EXPECT_EQ(sent[0], "run\r");
    EXPECT_TRUE(std::regex_match(sent[1], std::regex("date \\d\\d/\\d\\d/\\d\\d\\d\\d\r")))
        << sent[1];
    EXPECT_TRUE(std::regex_match(sent[2], std::regex("time \\d\\d:\\d\\d:\\d\\d\r"))) << sent[2];
    EXPECT_EQ(sent[3], "LOADR\r");
    EXPECT_TRUE(s.terminal->wait_for("[F10][ALT_F10]", WINE_STEP, mark));
    EXPECT_EQ(s.terminal->screen_since(mark).find("[UDP_SEARCH]"), std::string::npos);
}

TEST(WindowsTerminal, LineModeSendsTheLineWithCr) {
    WindowsSession s;
    size_t before = s.sim.received().size();
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::alt('l'));
    ASSERT_TRUE(s.terminal->wait_for("Set to Line Mode", WINE_STEP, mark));
    s.terminal->type("hi\b\bok\r");
    ASSERT_TRUE(s.sim.wait_received(before + 1, WINE_STEP));
    EXPECT_EQ(s.sim.received()[before], "ok\r");
    // The typing is bright white on green.
    EXPECT_NE(s.terminal->screen_since(mark).find("\x1b[97m\x1b[42m"), std::string::npos)
        << s.terminal->screen_since(mark);
    s.terminal->type(keys::alt('l'));
    ASSERT_TRUE(s.terminal->wait_for("Back to normal mode.", WINE_STEP, mark));
    EXPECT_EQ(s.sent_from(before + 1), Datagrams{});
}

TEST(WindowsTerminal, ControllerDataInCyanWithErasingBackspaces) {
    WindowsSession s;
    size_t mark = s.terminal->mark();
    s.sim.command("send AB\\x08C");
    // A, B, backspace, blank, backspace, C in cyan: the screen shows AC.
    EXPECT_TRUE(s.terminal->wait_for("\x1b[36mAC", WINE_STEP, mark))
        << s.terminal->screen_since(mark);
    EXPECT_EQ(s.terminal->screen_since(mark).find("AB"), std::string::npos);
}

TEST(WindowsTerminal, TitleShowsTheLinkAndTheSavedTitleComesBackAtTheEnd) {
    WindowsSession s;
    std::string screen = s.terminal->screen();
    EXPECT_NE(
        screen.find(connect_title("127.0.0.1", s.sim.port()) + windows_path(s.dir.path()) + "\x07"),
        std::string::npos)
        << screen;
    size_t mark = s.terminal->mark();
    EXPECT_EQ(s.quit(), 0);
    // Wine's console starts with an empty title: that is what comes back.
    std::string end = s.terminal->screen_since(mark);
    size_t last_title = end.rfind("\x1b]0;");
    ASSERT_NE(last_title, std::string::npos) << end;
    EXPECT_EQ(end.substr(last_title), "\x1b]0;\x07") << end;
}

TEST(WindowsTerminal, CtrlF6ClearsTheWholeScreen) {
    WindowsSession s;
    s.sim.command("send before the clear");
    ASSERT_TRUE(s.terminal->wait_for("before the clear", WINE_STEP));
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::ctrl_f(6));
    // The console repaints every row blank and puts the cursor home.
    ASSERT_TRUE(s.terminal->wait_for("\x1b[H", WINE_STEP, mark));
    std::string cleared = s.terminal->screen_since(mark);
    EXPECT_EQ(cleared.find("before the clear"), std::string::npos);
    s.sim.command("send after");
    EXPECT_TRUE(s.terminal->wait_for("after", WINE_STEP, mark));
}

TEST(WindowsTerminal, EmptyDatagramReconnects) {
    WindowsSession s;
    size_t mark = s.terminal->mark();
    s.sim.command("drop");
    ASSERT_TRUE(s.terminal->wait_for("Disconnect...", WINE_STEP, mark));
    ASSERT_TRUE(s.terminal->wait_for("Try to connect again...", WINE_STEP, mark));
    ASSERT_TRUE(s.terminal->wait_for(connect_title("127.0.0.1", s.sim.port()), WINE_STEP, mark));
    size_t before = s.sim.received().size();
    s.terminal->type("z");
    EXPECT_EQ(s.sent_from(before), Datagrams{"z"});
    EXPECT_EQ(s.quit(), 0);
}

TEST(WindowsTerminal, OverLongDatagramIsALinkReceiveFailureAndEndsWithZero) {
    WindowsSession s;
    size_t mark = s.terminal->mark();
    // 3000 bytes: more than the 2048 a receive takes, WSAEMSGSIZE (10040).
    s.sim.command("send " + std::string(3000, 'x'));
    EXPECT_EQ(s.terminal->wait_exit(WINE_STEP), 0);
    EXPECT_NE(s.terminal->screen_since(mark).find("recv() failed: 10040"), std::string::npos)
        << s.terminal->screen_since(mark);
}

} // namespace
