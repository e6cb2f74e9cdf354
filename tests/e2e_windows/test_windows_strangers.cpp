// tavrel.exe under wine when the controller's port stops answering, when a
// file or a directory is named by a device name, and when two terminals log
// to one file. Windows reports the "port unreachable"
// that a datagram drew as WSAECONNRESET on the next receive, and select()
// finds the socket readable for it; wine (measured: wine 8) passes the error
// only to a receive that is already waiting, never to select(), so under wine
// the terminal sees no refusal at all. What holds either way: it does not end,
// never says "recv() failed", and serves the controller when it is back.
#include <gtest/gtest.h>

#include <thread>

#include "windows_session.h"

using namespace e2e;

namespace {

TEST(WindowsStrangers, UnreachableControllerIsToldAndTheTerminalListensOn) {
    TempDir dir;
    auto controller = std::make_unique<UdpPeer>();
    int port = controller->port();
    Terminal t({"-s:127.0.0.1", "-p:" + std::to_string(port)}, dir.path());
    ASSERT_TRUE(t.wait_for(connect_title("127.0.0.1", port), WINE_START)) << t.screen();
    ASSERT_TRUE(t.wait_for("[Begin Key Thread...]", WINE_STEP));
    std::string got;
    ASSERT_TRUE(eventually(
        [&] {
            t.type("a");
            return controller->recv(&got, 500ms);
        },
        WINE_STEP));
    controller.reset(); // nothing listens there any more
    size_t mark = t.mark();
    for (const char* key : {"b", "c", "e"}) t.type(key);
    controller = std::make_unique<UdpPeer>(static_cast<uint16_t>(port));
    EXPECT_TRUE(eventually(
        [&] {
            t.type("d");
            return controller->recv(&got, 500ms) && got == "d";
        },
        WINE_STEP));
    EXPECT_TRUE(t.running());
    std::string screen = t.screen_since(mark);
    EXPECT_EQ(screen.find("recv() failed"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("cannot be reached"), screen.rfind("cannot be reached")) << screen;
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(WINE_STEP), 0);
}

// Device names, in every form the system opens a device by. Opening one may
// act on the device (a serial port) or wait for it for ever; each route is
// refused by the name before any open, and the keyboard stays the
// terminal's.
const char* const DEVICE_NAMES[] = {"CON", "nul.F4",  "COM1",        "COM1:",           "lpt1.txt",
                                    "AUX", "PRN.log", "\\\\.\\COM1", "\\\\?\\C:\\x.log"};

TEST(WindowsStrangers, DeviceNamesAreNoScripts) {
    WindowsSession s;
    for (const char* name : DEVICE_NAMES) {
        size_t mark = s.terminal->mark();
        s.terminal->type(keys::alt('c'));
        ASSERT_TRUE(s.terminal->wait_for("tavrelCmd:", WINE_STEP, mark));
        s.terminal->type(std::string("/run ") + name + "\r");
        EXPECT_TRUE(
            s.terminal->wait_for(std::string("Can not open the file : ") + name, WINE_STEP, mark))
            << name << ": " << s.terminal->screen_since(mark);
    }
    size_t before = s.sim.received().size();
    s.terminal->type("k"); // the keyboard is still the terminal's
    EXPECT_EQ(s.sent_from(before), std::vector<std::string>{"k"});
    EXPECT_EQ(s.quit(), 0);
}

// The log (the prompt's L) says why in a line of its own.
TEST(WindowsStrangers, DeviceNamesAreNoLogs) {
    WindowsSession s;
    for (const char* name : DEVICE_NAMES) {
        size_t mark = s.terminal->mark();
        s.terminal->type(keys::alt('c'));
        ASSERT_TRUE(s.terminal->wait_for("tavrelCmd:", WINE_STEP, mark));
        s.terminal->type(std::string("L ") + name + "\r");
        EXPECT_TRUE(s.terminal->wait_for(std::string("Can not open file ") + name + " for write.",
                                         WINE_STEP, mark))
            << name << ": " << s.terminal->screen_since(mark);
        EXPECT_NE(s.terminal->screen_since(mark).find("A device name (CON, NUL, COM1, LPT1...), "
                                                      "not a file or a directory"),
                  std::string::npos)
            << name;
        s.terminal->type(keys::alt('c'));
        ASSERT_TRUE(s.terminal->wait_for("tavrelCmd:", WINE_STEP, mark));
        s.terminal->type("L0\r"); // log mode off again: the next name is tried afresh
        ASSERT_TRUE(s.terminal->wait_for("Log mode=OFF now.", WINE_STEP, mark));
    }
    size_t before = s.sim.received().size();
    s.terminal->type("k");
    EXPECT_EQ(s.sent_from(before), std::vector<std::string>{"k"});
    EXPECT_EQ(s.quit(), 0);
}

// A file to download (F9's name; a path is taken by its last part) and a
// working directory (Alt+P).
TEST(WindowsStrangers, DeviceNamesAreNoDownloadsAndNoDirectories) {
    WindowsSession s;
    const std::string here = windows_path(s.dir.path());
    for (const char* name : {"COM1", "nul.bin", "LPT1:"}) {
        size_t mark = s.terminal->mark();
        s.terminal->type(keys::f(9));
        ASSERT_TRUE(s.terminal->wait_for("Input filename:", WINE_STEP, mark));
        std::this_thread::sleep_for(300ms); // as in download_with_f9
        s.terminal->type(std::string(name) + "\r");
        EXPECT_TRUE(s.terminal->wait_for(std::string("Download of ") + name +
                                             " failed: the file cannot be opened",
                                         WINE_STEP, mark))
            << name << ": " << s.terminal->screen_since(mark);
    }
    for (const char* name : {"COM1", "NUL", "\\\\.\\COM1"}) {
        size_t mark = s.terminal->mark();
        s.terminal->type(keys::alt('p'));
        ASSERT_TRUE(s.terminal->wait_for("New path=", WINE_STEP, mark));
        s.terminal->type(std::string(name) + "\r");
        EXPECT_TRUE(
            s.terminal->wait_for("Current work directory=\"" + here + "\"", WINE_STEP, mark))
            << name << ": " << s.terminal->screen_since(mark);
    }
    size_t before = s.sim.received().size();
    s.terminal->type("k");
    EXPECT_EQ(s.sent_from(before), std::vector<std::string>{"k"});
    EXPECT_EQ(s.quit(), 0);
}

// Two terminals log to one file at once: the second is not refused, and
// every datagram of both lands whole, none lost, none torn or interleaved.
TEST(WindowsStrangers, TwoTerminalsAppendWholeDatagramsToOneLog) {
    TempDir dir;
    Sim first_sim({"--no-echo"}), second_sim({"--no-echo"});
    Terminal first(first_sim.terminal_args({"--log", "rx.log"}), dir.path());
    Terminal second(second_sim.terminal_args({"--log", "rx.log"}), dir.path());
    for (auto* t : {&first, &second}) {
        ASSERT_TRUE(t->wait_for("[Begin Key Thread...]", WINE_START)) << t->screen();
        ASSERT_TRUE(t->wait_for("success!", WINE_STEP)) << t->screen();
    }
    first.type("\x01"); // each simulator learns its terminal's address
    second.type("\x01");
    ASSERT_TRUE(first_sim.wait_received(1, WINE_STEP));
    ASSERT_TRUE(second_sim.wait_received(1, WINE_STEP));
    constexpr int EACH = 150, SIZE = 200;
    for (int i = 0; i < EACH; ++i) {
        first_sim.command("size " + std::to_string(SIZE) + " 61");  // a...
        second_sim.command("size " + std::to_string(SIZE) + " 62"); // b...
    }
    const size_t whole = 2u * EACH * SIZE;
    EXPECT_TRUE(eventually([&] { return dir.read("rx.log").size() >= whole; }, WINE_STEP))
        << dir.read("rx.log").size();
    for (auto* t : {&first, &second}) {
        t->type(keys::alt('x'));
        EXPECT_EQ(t->wait_exit(WINE_STEP), 0);
    }
    std::string log = dir.read("rx.log");
    ASSERT_EQ(log.size(), whole);
    int a = 0, b = 0;
    for (size_t at = 0; at < log.size(); at += SIZE) {
        std::string one = log.substr(at, SIZE);
        if (one == std::string(SIZE, 'a'))
            ++a;
        else if (one == std::string(SIZE, 'b'))
            ++b;
        else
            ADD_FAILURE() << "a torn datagram at " << at << ": " << one;
    }
    EXPECT_EQ(a, EACH);
    EXPECT_EQ(b, EACH);
}

} // namespace
