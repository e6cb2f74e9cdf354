// tavrel.exe under wine when the controller's port stops answering and when
// a script is named by a device name. Windows reports the "port unreachable"
// that a datagram drew as WSAECONNRESET on the next receive, and select()
// finds the socket readable for it; wine (measured: wine 8) passes the error
// only to a receive that is already waiting, never to select(), so under wine
// the terminal sees no refusal at all. What holds either way: it does not end,
// never says "recv() failed", and serves the controller when it is back.
#include <gtest/gtest.h>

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

TEST(WindowsStrangers, DeviceNamesAreNoScripts) {
    WindowsSession s;
    for (const char* name : {"CON", "nul.F4", "COM1"}) {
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

} // namespace
