// Datagrams that arrive together, as a controller dumping its log sends
// them (the simulator's burst: back to back): each is logged whole, they
// are shown in the order they came, in the controller's colour with erasing
// backspaces, and a '!' or an empty datagram among them does what it does
// alone, after the datagrams before it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "session.h"

using namespace e2e;

namespace {

const std::string CYAN = "\x1b[0;36m", NORMAL = "\x1b[0m";

// The screen with the terminal's own colour changes for the controller's
// text taken out.
std::string without_link_colours(std::string screen) {
    for (const std::string& s : {CYAN, NORMAL}) {
        for (size_t at; (at = screen.find(s)) != std::string::npos;) screen.erase(at, s.size());
    }
    return screen;
}

std::string content(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + 1);
    return s;
}

struct BurstCase {
    const char* name;
    const char* burst;          // the simulator's command: one datagram per word
    std::string shown;          // the text on the screen, one piece, colours taken out
    std::string logged;         // the log, whole
    bool armed;                 // F9 waits for its '!' (the simulator's answer has none)
    const char* then_on_screen; // after the shown text, in this order with it
};

const BurstCase cases[] = {
    {"ColoursAndBackspacesInOrder", "burst one \\x1b[31mtw\\x08o\\x1b[39m three\\x20!",
     "one\x1b[31mtw\b \bo\x1b[39mthree !", "one\x1b[31mtw\bo\x1b[39mthree !", false, ""},
    // The '!' is in the burst's last datagram: one sent after it could reach
    // the terminal after its information packet went out, where it would be
    // taken for the answer (the unit tests take several after a '!' at once).
    {"TriggerAmongThemServedWhereItIs", "burst ready\\x20 go!tail", "ready go!", "ready go!tail",
     true, "Transfer time is"},
    {"EmptyDatagramDropsTheLinkAfterTheOnesBefore", "burst before - after", "before", "before",
     false, "Disconnect..."},
};

// The row's name where a test's parameter is printed (ctest's test names).
void PrintTo(const BurstCase& c, std::ostream* os) {
    *os << c.name;
}

class Burst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(Burst, LoggedWholeAndShownInOrder) {
    const BurstCase& c = GetParam();
    LinkedSession s({"--no-echo", "--ready-text", "\\r\\nerasing flash\\r\\n"}, {},
                    [](const TempDir& dir) {
                        dir.write("PROG.BIN", content(700));
                        dir.write("tavrel.ini", "FPROG.BIN\n");
                    });
    s.prompt("L log.txt");
    ASSERT_TRUE(s.terminal->wait_for("Creat file(log.txt) success!"));
    if (c.armed) {
        size_t m = s.terminal->mark();
        s.terminal->type(keys::f(9));
        ASSERT_TRUE(s.terminal->wait_for("erasing flash", WAIT, m));
    }
    size_t mark = s.terminal->mark();
    s.sim.command(c.burst);
    const std::string last =
        c.then_on_screen[0] ? c.then_on_screen : c.shown.substr(c.shown.size() - 3);
    ASSERT_TRUE(s.terminal->wait_for(last, WAIT, mark));
    if (c.armed) {
        ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700", 10000ms)) << s.sim.events();
    }
    // Every datagram whole, in order, nothing between them.
    ASSERT_TRUE(eventually([&] {
        return s.dir.read("log.txt").find(c.logged) != std::string::npos;
    })) << s.dir.read("log.txt");
    std::string raw = s.terminal->screen_since(mark);
    std::string screen = without_link_colours(raw);
    size_t shown = screen.find(c.shown);
    ASSERT_NE(shown, std::string::npos) << raw;
    if (c.then_on_screen[0]) {
        EXPECT_GT(screen.find(c.then_on_screen), shown) << raw;
    }
    if (!c.armed) {
        // The controller's text is cyan, and the resting colour comes back
        // after it.
        EXPECT_LT(raw.find(CYAN), raw.find(c.shown.substr(0, 3))) << raw;
        EXPECT_NE(raw.find(NORMAL), std::string::npos) << raw;
    } else {
        // The rest of the trigger's datagram after the transfer.
        size_t time = screen.find("Transfer time is");
        EXPECT_LT(time, screen.find("tail")) << raw;
    }
    if (std::string(c.name).find("Empty") != std::string::npos) {
        ASSERT_TRUE(s.terminal->wait_for("Try to connect again...", 5000ms, mark));
    }
}

std::string case_name(const ::testing::TestParamInfo<BurstCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Datagrams, Burst, ::testing::ValuesIn(cases), case_name);

} // namespace
