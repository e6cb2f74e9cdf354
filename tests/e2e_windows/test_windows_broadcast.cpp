// Broadcast mode of tavrel.exe under wine: F7's search request goes to the
// whole (private) network and the answer comes back on the reply socket with
// its sender. Only inside the test's private network namespace.
#include <gtest/gtest.h>

#include "windows_session.h"

using namespace e2e;

namespace {

TEST(WindowsBroadcast, F7SearchRequestAndReplyWithSender) {
    if (!in_private_netns()) GTEST_SKIP() << "needs a private network namespace";
    TempDir dir;
    Sim sim({"--no-echo"}, "0.0.0.0");
    Terminal t({"-s:255.255.255.255", "-p:" + std::to_string(sim.port())}, dir.path());
    ASSERT_TRUE(t.wait_for(connect_title("255.255.255.255", sim.port()), WINE_START)) << t.screen();
    ASSERT_TRUE(t.wait_for("[Begin Key Thread...]", WINE_STEP));
    size_t mark = t.mark();
    t.type(keys::f(7));
    ASSERT_TRUE(t.wait_for("[UDP_SEARCH]", WINE_STEP, mark));
    ASSERT_TRUE(sim.wait_received(1, WINE_STEP));
    EXPECT_EQ(sim.received()[0], "VORTEQKR420,00\r");
    // The sender's address in bright green, then its text in green.
    EXPECT_TRUE(t.wait_for("Receive From:10.77.0.1", WINE_STEP, mark)) << t.screen_since(mark);
    EXPECT_TRUE(t.wait_for("\x1b[32mTAVREL-SIM", WINE_STEP, mark)) << t.screen_since(mark);
    EXPECT_NE(t.screen_since(mark).find("\x1b[92m"), std::string::npos) << t.screen_since(mark);
    // Broadcast mode is line mode: a typed line goes out whole.
    t.type("ab\r");
    ASSERT_TRUE(sim.wait_received(2, WINE_STEP));
    EXPECT_EQ(sim.received()[1], "ab\r");
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(WINE_STEP), 0);
}

} // namespace
