// Broadcast mode (the reply socket on 54321 and the search request) and the
// local port-23 socket. These bind fixed local ports and send broadcasts, so
// they run only inside the test's private network namespace.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "session.h"

using namespace e2e;

namespace {

#define REQUIRE_PRIVATE_NETNS()                                                                    \
    if (!in_private_netns()) GTEST_SKIP() << "needs a private network namespace"

TEST(Broadcast, SearchRequestAndRepliesWithSender) {
    REQUIRE_PRIVATE_NETNS();
    TempDir dir;
    Sim sim({"--no-echo"}, "0.0.0.0");
    Terminal t({"-s:255.255.255.255", "-p:" + std::to_string(sim.port())}, dir.path());
    ASSERT_TRUE(t.wait_for("\x1b]0;[UDP]Connect to 255.255.255.255:" + std::to_string(sim.port())));
    size_t m = t.mark();
    t.type(keys::f(7));
    ASSERT_TRUE(t.wait_for("[UDP_SEARCH]\r\n", WAIT, m));
    ASSERT_TRUE(sim.wait_received(1));
    EXPECT_EQ(sim.received()[0], "VORTEQKR420,00\r");
    EXPECT_TRUE(
        t.wait_for("\x1b[0;92m\r\nReceive From:10.77.0.1\r\n\x1b[0;32mTAVREL-SIM", WAIT, m));
    // Broadcast mode is line mode: a typed line goes out whole.
    t.type("ab\r");
    ASSERT_TRUE(sim.wait_received(2));
    EXPECT_EQ(sim.received()[1], "ab\r");
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

// With -l the reply socket takes anybody's datagram and shows the sender: as
// opened at the start, and opened again after a reconnection.
TEST(Broadcast, OptionLOpensTheReplySocketAndReconnectionReopensIt) {
    REQUIRE_PRIVATE_NETNS();
    const struct {
        const char* name;
        // Runs once the link is up; m marks the screen before it.
        std::function<void(Sim&, Terminal&, size_t m)> before;
        std::string sent;   // by a stranger, to port 54321
        std::string screen; // what the terminal then shows
    } table[] = {
        {"strangers cannot send escapes",
         [](Sim& sim, Terminal& t, size_t) {
             t.type(keys::f(7));
             ASSERT_TRUE(sim.wait_received(1));
         },
         "x\x1b]0;owned\x07%s", "Receive From:127.0.0.1\r\n\x1b[0;32mx^[]0;owned^G%s\x1b[0m"},
        {"reconnection reopens the reply socket",
         [](Sim& sim, Terminal& t, size_t m) {
             t.type("\r");
             ASSERT_TRUE(sim.wait_received(1));
             sim.command("drop");
             ASSERT_TRUE(t.wait_for("Try to connect again...\r\n", WAIT, m));
             ASSERT_TRUE(t.wait_for("[UDP]Connect to", WAIT, m));
             EXPECT_EQ(t.screen_since(m).find("bind() failed"), std::string::npos);
         },
         "still here", "still here"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        Sim sim({"--no-echo"});
        Terminal t(sim.terminal_args({"-l"}), dir.path());
        // The title comes before the reply socket is bound; this line after it.
        ASSERT_TRUE(t.wait_for("Talking to the controller"));
        size_t m = t.mark();
        row.before(sim, t, m);
        if (::testing::Test::HasFatalFailure()) return;
        UdpPeer stranger;
        stranger.send_to("127.0.0.1", 54321, row.sent);
        EXPECT_TRUE(t.wait_for(row.screen, WAIT, m)) << t.screen_since(m);
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

TEST(Port23, DataInDarkYellowWithEscapesShownAsText) {
    // A download is awaited (F9 sent its load command and the controller has
    // not answered yet), so a '!' on the link would start it: the same '!'
    // on port 23 must not.
    REQUIRE_PRIVATE_NETNS();
    TempDir dir;
    UdpPeer controller;
    Terminal t({"-s:127.0.0.1", "-p:" + std::to_string(controller.port())}, dir.path());
    ASSERT_TRUE(t.wait_for("[Begin Key Thread...]"));
    ASSERT_TRUE(t.wait_for("Talking to the controller at")); // the link is up
    size_t m = t.mark();
    t.type(keys::f(9));
    std::string got;
    ASSERT_TRUE(controller.recv(&got));
    EXPECT_EQ(got, "LOAD\r");
    UdpPeer stranger;
    stranger.send_to("127.0.0.1", 23, "ab\bc\x1b[2J!");
    ASSERT_TRUE(t.wait_for("\x1b[0;33mab\b \bc^[[2J!\x1b[0m", WAIT, m)) << t.screen_since(m);
    // A marker key: nothing went out between the load command and it.
    t.type("\x01");
    ASSERT_TRUE(controller.recv(&got));
    EXPECT_EQ(hex(got), hex("\x01")) << "a '!' on port 23 starts nothing";
    controller.reply("no trigger here"); // shown as it is: the download is still awaited
    ASSERT_TRUE(t.wait_for("no trigger here", WAIT, m));
    EXPECT_EQ(t.screen_since(m).find("Input filename:"), std::string::npos);
    // The link's '!' does start it.
    controller.reply("!");
    EXPECT_TRUE(t.wait_for("Input filename:", WAIT, m)) << t.screen_since(m);
}

// An empty or an over-long datagram on port 23 closes that socket only: the
// link to the controller is served on, without a reconnection.
TEST(Port23, EmptyOrOverlongDatagramClosesOnlyThatSocket) {
    REQUIRE_PRIVATE_NETNS();
    const struct {
        const char* command; // to the simulator: what it sends to port 23
        std::string line;    // the terminal's line on it
        // Once the line is shown: what else holds (m marks the screen).
        std::function<void(Sim&, Terminal&, size_t m)> then;
    } table[] = {
        {"p23drop", "Disconnect...\r\n",
         [](Sim& sim, Terminal& t, size_t m) {
             // Port 23 is free again: what is sent there now reaches this
             // holder, so the terminal cannot show it, whatever the order of
             // arrival.
             std::unique_ptr<UdpPeer> holder;
             ASSERT_TRUE(eventually([&] {
                 holder = std::make_unique<UdpPeer>(23, "127.0.0.1");
                 return holder->port() == 23;
             }));
             sim.command("p23 gone");
             std::string got;
             ASSERT_TRUE(holder->recv(&got));
             EXPECT_EQ(got, "gone");
             sim.command("send still-linked");
             ASSERT_TRUE(t.wait_for("still-linked", WAIT, m));
             EXPECT_EQ(t.screen_since(m).find("gone"), std::string::npos);
         }},
        {"p23size 2049", "recv() failed: 90\r\n",
         [](Sim& sim, Terminal& t, size_t m) {
             sim.command("send alive");
             EXPECT_TRUE(t.wait_for("alive", WAIT, m));
         }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.command);
        LinkedSession s;
        Terminal& t = *s.terminal;
        size_t m = t.mark();
        s.sim.command(row.command);
        ASSERT_TRUE(t.wait_for(row.line, WAIT, m));
        row.then(s.sim, t, m);
        EXPECT_TRUE(t.running());
        EXPECT_EQ(t.screen_since(m).find("Try to connect again"), std::string::npos);
    }
}

TEST(Port23, ServedWhileTheLinkIsBusy) {
    // A flood keeps the link busy; datagrams to port 23 meanwhile are each
    // shown, none held back until the flood ends or lost.
    REQUIRE_PRIVATE_NETNS();
    LinkedSession s;
    Terminal& t = *s.terminal;
    size_t m = t.mark();
    const int count = 50;
    std::atomic<bool> flood_over_first{false};
    std::thread stranger([&] {
        UdpPeer peer;
        for (int i = 0; i < count; ++i) {
            peer.send_to("127.0.0.1", 23, "<p23:" + std::to_string(i) + ">");
            std::this_thread::sleep_for(1ms);
        }
        flood_over_first = s.sim.events().find("flood done") != std::string::npos;
    });
    s.sim.command("flood 100000 100 300 3 " + s.sim.save_dir() + "/flood.bin");
    stranger.join();
    ASSERT_TRUE(s.sim.wait_event("flood done 100000 ", 60000ms)) << s.sim.events();
    EXPECT_FALSE(flood_over_first) << "the flood ended before port 23 was used";
    ASSERT_TRUE(t.wait_for("<p23:" + std::to_string(count - 1) + ">", WAIT, m));
    std::string screen = t.screen_since(m);
    for (int i = 0; i < count; ++i)
        EXPECT_NE(screen.find("\x1b[0;33m<p23:" + std::to_string(i) + ">\x1b[0m"),
                  std::string::npos)
            << i;
}

TEST(Port23, PortTakenByAnotherProgram) {
    REQUIRE_PRIVATE_NETNS();
    UdpPeer holder(23, "0.0.0.0");
    TempDir dir;
    Sim sim({"--no-echo"});
    Terminal t(sim.terminal_args(), dir.path());
    ASSERT_TRUE(
        t.wait_for("\x1b[0;97mbind() port 23 failed:\x1b[0;31mAddress already in use\r\n\x1b[0m"));
    t.type("w");
    ASSERT_TRUE(sim.wait_received(1));
    EXPECT_EQ(sim.received()[0], "w");
}

} // namespace
