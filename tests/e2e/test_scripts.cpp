// Scripts end to end: F4 runs tavrel.F4 of the working directory (or says
// in red on grey that there is none), a counted loop of sends, and Esc in a
// timed pause of a nested script ending both scripts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session.h"

using namespace e2e;

namespace {

using Datagrams = std::vector<std::string>;

TEST(ScriptsE2E, F4WithoutScriptSaysSoInRedOnGrey) {
    LinkedSession s;
    size_t before = s.sim.received().size();
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::f(4));
    EXPECT_TRUE(s.terminal->wait_for("\x1b[0;31;47m\x1b[49m\r\n\x1b[0;31;47mCan not open the file "
                                     ": tavrel.F4\x1b[49m\r\n\x1b[0m",
                                     WAIT, mark))
        << s.terminal->screen_since(mark);
    EXPECT_EQ(s.sent_from(before), Datagrams{}); // F4 itself sends nothing
}

TEST(ScriptsE2E, CountedLoopOfSends) {
    LinkedSession s;
    s.dir.write("tavrel.F4", "; three times x, then done\r\n"
                             "//I:n=3\r\n//L:top\r\n/senddata x\r\n//G:top,n\r\n/sendcmd done\r\n");
    size_t before = s.sim.received().size();
    s.terminal->type(keys::f(4));
    EXPECT_EQ(s.sent_from(before), (Datagrams{"x", "x", "x", "done", "\r"}));
}

TEST(ScriptsE2E, RunFromThePromptWithIlLoop) {
    LinkedSession s;
    s.dir.write("count.txt", "//I:i=1\n//L:top\n/senddata i\n//P:i\n//IL:top,i,3\n//P:i\n");
    size_t before = s.sim.received().size();
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::alt('c'));
    ASSERT_TRUE(s.terminal->wait_for("tavrelCmd:", WAIT, mark));
    s.terminal->type("/run count.txt\r");
    EXPECT_EQ(s.sent_from(before), (Datagrams{"i", "i", "i"}));
    EXPECT_TRUE(s.terminal->wait_for("[i=1]\r\n[i=2]\r\n[i=3]\r\n[i=4]\r\n", WAIT, mark))
        << s.terminal->screen_since(mark);
}

TEST(ScriptsE2E, EscInANestedTimedPauseStopsBothScripts) {
    LinkedSession s;
    s.dir.write("tavrel.F4", "/senddata o1\n/run inner.scr\n/senddata o2\n");
    s.dir.write("inner.scr", "/senddata i1\n/pause 30000\n/senddata i2\n");
    size_t before = s.sim.received().size();
    s.terminal->type(keys::f(4));
    ASSERT_TRUE(s.sim.wait_received(before + 2));
    std::this_thread::sleep_for(200ms); // well inside the pause
    s.terminal->type("\x1b");
    std::this_thread::sleep_for(200ms); // a lone Esc, not Alt with the marker
    EXPECT_EQ(s.sent_from(before), (Datagrams{"o1", "i1"}));
}

TEST(ScriptsE2E, ScriptGoesOnOnlyAfterItsDownload) {
    LinkedSession s;
    s.dir.write("prog.bin", std::string(600, 'p'));
    s.dir.write("tavrel.F4", "/sendcmd before\n/loadr prog.bin\n/sendcmd after\n");
    size_t before = s.sim.received().size();
    s.terminal->type(keys::f(4));
    auto got = s.sent_from(before);
    // before and CR, LOADR, the information packet, 3 blocks, after and CR
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[0], "before");
    EXPECT_EQ(got[2], "LOADR\r");
    for (size_t i = 3; i < 7; ++i) EXPECT_EQ(got[i].size(), 260u) << i;
    EXPECT_EQ(got[7], "after");
    EXPECT_EQ(s.sim.saved("prog.bin"), std::string(600, 'p'));
}

} // namespace
