// The interactive terminal end to end: start-up, typed keys as datagrams,
// what the controller sends on the screen, and the ways out.
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <termios.h>

#include "session.h"

using namespace e2e;

namespace {

TEST(TerminalCore, UnknownOptionPrintsUsageAndExitsWithOne) {
    setenv("LC_ALL", "C.UTF-8", 1); // the quotation mark in UTF-8
    TempDir dir;
    Terminal t({"-p:7", "-x", "-s:1.2.3.4"}, dir.path());
    EXPECT_EQ(t.wait_exit(), 1);
    std::string screen = t.screen();
    EXPECT_NE(screen.find("usage: client [-p:x] [-s:IP]\r\n\r\n"
                          "       /p:x      Remote port to send to\r\n"
                          "       /s:IP     Server\xE2\x80\x99s IP address or host name\r\n"),
              std::string::npos);
    EXPECT_FALSE(dir.exists("tavrel.ini"));
}

TEST(TerminalCore, TypedKeysGoOutOneByteEach) {
    TempDir dir;
    Sim sim({"--no-echo"});
    Terminal t(sim.terminal_args(), dir.path());
    // Keys go out once the link is set up (the line that names the
    // controller follows it), and are read key by key once the terminal has
    // left line input.
    ASSERT_TRUE(t.wait_for("Talking to the controller at"));
    ASSERT_TRUE(eventually([&] { return (t.local_flags() & ICANON) == 0; }));
    t.type("a");
    t.type("\r");
    t.type("\x7f");
    t.type("\xc3\xa9");
    t.type("\x01"); // a marker: every datagram before it is in once it is
    ASSERT_TRUE(eventually([&] {
        auto all = sim.received();
        return !all.empty() && all.back() == "\x01";
    }));
    std::vector<std::string> expected = {"a", "\r", "\b", "\xc3", "\xa9", "\x01"};
    EXPECT_EQ(sim.received(), expected);
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(TerminalCore, StartupShowsBannerSettingsAndTitle) {
    LinkedSession s;
    std::string screen = s.terminal->screen();
    EXPECT_NE(screen.find("tavrel "), std::string::npos);
    EXPECT_NE(screen.find("\x1b[22;0t"), std::string::npos) << "title saved";
    EXPECT_NE(screen.find("Current work directory=\"" + s.dir.path() + "\"\r\n"),
              std::string::npos);
    EXPECT_NE(screen.find("[Begin Key Thread...]"), std::string::npos);
    EXPECT_NE(screen.find("\x1b]0;[UDP]Connect to 127.0.0.1:" + std::to_string(s.sim.port()) +
                          " path=" + s.dir.path() + "\x07"),
              std::string::npos);
}

TEST(TerminalCore, ControllerDataInCyanWithErasingBackspace) {
    LinkedSession s;
    size_t m = s.terminal->mark();
    s.sim.command("send AB\\x08C");
    EXPECT_TRUE(s.terminal->wait_for("\x1b[0;36mAB\b \bC\x1b[0m", WAIT, m));
}

TEST(TerminalCore, NulBytesReachTheScreenWhenNoDownloadIsAwaited) {
    LinkedSession s;
    size_t m = s.terminal->mark();
    s.sim.command("send a\\0b");
    EXPECT_TRUE(s.terminal->wait_for(std::string("\x1b[0;36ma\0b\x1b[0m", 11), WAIT, m));
}

TEST(TerminalCore, LineModeSendsLinesWithCarriageReturn) {
    LinkedSession s;
    size_t m = s.terminal->mark();
    s.terminal->type(keys::alt('l'));
    ASSERT_TRUE(s.terminal->wait_for("\x1b[0;32mSet to Line Mode\r\n\r\x1b[0m", WAIT, m));
    s.terminal->type("abc\r");
    ASSERT_TRUE(s.sim.wait_received(2));
    EXPECT_EQ(s.sim.received()[1], "abc\r");
    // Each key of the line is echoed in bright white on green, Enter ends the line.
    const std::string green = "\x1b[0;97;42m";
    EXPECT_TRUE(s.terminal->wait_for(
        green + "a" + green + "b" + green + "c" + green + "\x1b[49m\r\n\r", WAIT, m));

    s.terminal->type("/local\r"); // a line that starts with '/' is dropped
    s.terminal->type("\x7f\r");   // Backspace on an empty line, then Enter: a lone CR
    std::string eighty(80, 'x');
    s.terminal->type(eighty); // the 80th character sends the line at once
    ASSERT_TRUE(s.sim.wait_received(4));
    auto got = s.sim.received();
    EXPECT_EQ(got[2], "\r");
    EXPECT_EQ(got[3], eighty + "\r");
    EXPECT_EQ(got[3].size(), 81u);

    m = s.terminal->mark();
    s.terminal->type(keys::alt('l'));
    ASSERT_TRUE(s.terminal->wait_for("Back to normal mode.\r\n\r", WAIT, m));
    s.terminal->type("z");
    EXPECT_EQ(s.sent_from(1), (std::vector<std::string>{"abc\r", "\r", eighty + "\r", "z"}));
}

TEST(TerminalCore, EmptyDatagramReconnectsAfterTwoSeconds) {
    LinkedSession s;
    size_t m = s.terminal->mark();
    auto start = std::chrono::steady_clock::now();
    s.sim.command("drop");
    ASSERT_TRUE(s.terminal->wait_for("Disconnect...\r\n", WAIT, m));
    ASSERT_TRUE(s.terminal->wait_for("Try to connect again...\r\n", WAIT, m));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
    // A fresh link: keys still reach the controller.
    ASSERT_TRUE(s.terminal->wait_for("[UDP]Connect to", WAIT, m));
    s.terminal->type("k");
    EXPECT_EQ(s.sent_from(1), std::vector<std::string>{"k"});
}

// A controller that cannot be reached ends nothing (the terminal listens
// on); any other receive failure ends the program with 0 and the title back.
TEST(TerminalCore, LinkReceiveFailureEndsWithZeroAndRestoresTitle) {
    TempDir dir;
    int port;
    {
        UdpPeer gone; // a port with nobody behind it once the peer is closed
        port = gone.port();
    }
    Terminal t({"-s:127.0.0.1", "-p:" + std::to_string(port)}, dir.path());
    ASSERT_TRUE(t.wait_for("[Begin Key Thread...]"));
    ASSERT_TRUE(t.wait_for("[UDP]Connect to"));
    t.type("a"); // the unreachable port answers with an ICMP error
    ASSERT_TRUE(t.wait_for("cannot be reached (Connection refused); still listening."));
    EXPECT_TRUE(t.running());
    UdpPeer controller(static_cast<uint16_t>(port));
    std::string got;
    ASSERT_TRUE(eventually([&] {
        t.type("b");
        return controller.recv(&got, 200ms);
    }));
    controller.reply(std::string(2049, 'x'));
    EXPECT_EQ(t.wait_exit(), 0);
    std::string screen = t.screen();
    EXPECT_NE(screen.find("recv() failed: 90\r\n"), std::string::npos);
    EXPECT_NE(screen.find("\x1b[23;0t"), std::string::npos) << "title restored";
}

TEST(TerminalCore, OverlongDatagramIsAReceiveFailure) {
    LinkedSession s;
    s.sim.command("size 2049");
    EXPECT_EQ(s.terminal->wait_exit(), 0);
    EXPECT_NE(s.terminal->screen().find("recv() failed: 90\r\n"), std::string::npos);
}

TEST(TerminalCore, DatagramOf2048BytesIsShown) {
    LinkedSession s;
    size_t m = s.terminal->mark();
    s.sim.command("size 2048");
    std::string pattern(2048, ' ');
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>('A' + i % 26);
    EXPECT_TRUE(s.terminal->wait_for("\x1b[0;36m" + pattern + "\x1b[0m", WAIT, m))
        << s.terminal->screen_since(m).size() << " bytes since the command";
    EXPECT_TRUE(s.terminal->running());
}

TEST(TerminalCore, DateAndTimeLines) {
    LinkedSession s;
    time_t first = time(nullptr);
    s.terminal->type(keys::alt('d'));
    s.terminal->type(keys::alt('t'));
    s.terminal->type(keys::f(3));
    auto got = s.sent_from(1);
    time_t last = time(nullptr);
    ASSERT_EQ(got.size(), 3u);
    // The local date and time of some second between the keys and the
    // marker (the clock may roll over in between).
    bool date_matches = false, time_matches = false;
    for (time_t when = first; when <= last; ++when) {
        struct tm local = {};
        localtime_r(&when, &local);
        char date[32], clock[32];
        std::strftime(date, sizeof date, "date %m/%d/%Y\r", &local);
        std::strftime(clock, sizeof clock, "time %H:%M:%S\r", &local);
        date_matches = date_matches || got[0] == date;
        time_matches = time_matches || got[1] == clock;
    }
    EXPECT_TRUE(date_matches) << got[0] << " not within " << first << ".." << last;
    EXPECT_TRUE(time_matches) << got[1] << " not within " << first << ".." << last;
    EXPECT_EQ(got[2], "run\r");
}

TEST(TerminalCore, ClearScreenAndUnboundKeys) {
    LinkedSession s;
    size_t m = s.terminal->mark();
    s.terminal->type(keys::f(1) + keys::f(11) + "\x1b[A" + keys::f(7)); // nothing happens
    s.terminal->type(keys::ctrl_f(6));
    EXPECT_TRUE(s.terminal->wait_for("\x1b[0m\x1b[H\x1b[2J\x1b[3J", WAIT, m));
    s.terminal->type("q");
    EXPECT_EQ(s.sent_from(1), std::vector<std::string>{"q"});
}

TEST(TerminalCore, AltXRestoresTheTerminalMode) {
    LinkedSession s;
    ASSERT_TRUE(eventually([&] { return (s.terminal->local_flags() & ICANON) == 0; }));
    EXPECT_EQ(s.terminal->local_flags() & ECHO, 0u);
    s.terminal->type(keys::alt('x'));
    EXPECT_EQ(s.terminal->wait_exit(), 0);
    // The title is put back, then xterm's Alt mode with the input mode; the
    // key thread's farewell may come just before the process ends, whole,
    // cut short by the end, or not at all, and nothing else may follow.
    std::string screen = s.terminal->screen();
    size_t restored = screen.rfind("\x1b[23;0t");
    ASSERT_NE(restored, std::string::npos) << screen;
    std::string after = screen.substr(restored + 7);
    const std::string meta_restore = "\x1b[?1036r";
    size_t meta = after.find(meta_restore);
    ASSERT_NE(meta, std::string::npos) << hex(after);
    after.erase(meta, meta_restore.size());
    const std::string farewell = "[End of Key Thread.]\r\n";
    EXPECT_EQ(after, farewell.substr(0, after.size())) << hex(after);
    EXPECT_NE(s.terminal->local_flags() & ICANON, 0u);
    EXPECT_NE(s.terminal->local_flags() & ECHO, 0u);
}

TEST(TerminalCore, SignalsRestoreTheTerminalMode) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        LinkedSession s;
        ASSERT_TRUE(eventually([&] { return (s.terminal->local_flags() & ICANON) == 0; }));
        s.terminal->signal(sig);
        EXPECT_EQ(s.terminal->wait_exit(), -sig);
        EXPECT_NE(s.terminal->local_flags() & ICANON, 0u) << sig;
        EXPECT_NE(s.terminal->local_flags() & ECHO, 0u) << sig;
    }
}

TEST(TerminalCore, CtrlCEndsTheProgramAtOnce) {
    LinkedSession s;
    s.terminal->type("\x03");
    EXPECT_EQ(s.terminal->wait_exit(), -SIGINT);
    EXPECT_NE(s.terminal->local_flags() & ICANON, 0u);
}

} // namespace
