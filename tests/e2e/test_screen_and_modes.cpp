// What the screen shows of a session and how the terminal is left: the line
// naming the controller, F1 and /help, a receive failure said in words,
// background colours that never paint a new line, colours off with NO_COLOR
// or --no-color, and xterm's meta-sends-escape mode put back on every way
// out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "scoped_env.h"
#include "session.h"

using namespace e2e;

namespace {

TEST(ScreenAndModes, LinkLineNamesTheControllerAndTheKeys) {
    LinkedSession s;
    EXPECT_TRUE(s.terminal->wait_for("Talking to the controller at 127.0.0.1 port " +
                                     std::to_string(s.sim.port()) +
                                     ". Alt+X quits, F1 lists the keys.\r\n"));
}

TEST(ScreenAndModes, F1AndHelpListKeysAndCommandsAndTheTerminalGoesOn) {
    LinkedSession s;
    size_t m = s.terminal->mark();
    s.terminal->type(keys::f(1));
    for (const char* word : {"Alt+X        quit", "Ctrl+F6", "Fname.ext", "/sendhex", "/help"})
        EXPECT_TRUE(s.terminal->wait_for(word, WAIT, m)) << word;
    m = s.prompt("/help");
    EXPECT_TRUE(s.terminal->wait_for("Slash commands (prompt and scripts):\r\n", WAIT, m));
    EXPECT_TRUE(s.terminal->wait_for("  /load FILE", WAIT, m));
    std::vector<std::string> sent = s.sent_from(1);
    EXPECT_TRUE(sent.empty()) << "F1 and /help send nothing";
    s.terminal->type("z");
    EXPECT_TRUE(s.sim.wait_received(3)) << "typed keys still go out";
}

TEST(ScreenAndModes, ReceiveFailureIsSaidInWords) {
    TempDir dir;
    UdpPeer controller;
    int port = controller.port();
    Terminal t({"-s:127.0.0.1", "-p:" + std::to_string(port)}, dir.path());
    ASSERT_TRUE(t.wait_for("Alt+X quits"));
    t.type("a");
    std::string got;
    ASSERT_TRUE(controller.recv(&got));
    controller.reply(std::string(3000, 'x')); // more than a receive takes
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_NE(t.screen().find("The link to the controller at 127.0.0.1 port " +
                              std::to_string(port) + " failed: Message too long\r\n"),
              std::string::npos)
        << t.screen();
}

// True when some line feed is written while a background colour is in force.
bool line_feed_under_background(const std::string& out) {
    bool background = false;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\n' && background) return true;
        if (out[i] != '\x1b' || i + 1 >= out.size() || out[i + 1] != '[') continue;
        size_t end = i + 2;
        while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
        if (end >= out.size() || out[end] != 'm') continue;
        std::string params = out.substr(i + 2, end - i - 2);
        size_t start = 0;
        while (start <= params.size()) {
            size_t semi = params.find(';', start);
            if (semi == std::string::npos) semi = params.size();
            int value = start == semi ? 0 : std::atoi(params.substr(start, semi - start).c_str());
            if (value == 0 || value == 49) background = false;
            if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107)) background = true;
            start = semi + 1;
        }
        i = end;
    }
    return false;
}

TEST(ScreenAndModes, BackgroundColoursNeverPaintANewLine) {
    const struct {
        const char* what;
        std::vector<std::string> keys;
        // Holds once the line feeds of the action are on the screen.
        std::function<bool(LinkedSession&, size_t)> done;
    } table[] = {
        {"prompt and its output",
         {keys::alt('c'), "P\r"},
         [](LinkedSession& s, size_t m) {
             return s.terminal->wait_for("Current work directory=", WAIT, m);
         }},
        {"line mode typing",
         {keys::alt('l'), "abc\r"},
         [](LinkedSession& s, size_t) { return s.sim.wait_received(2); }},
        {"new path typing",
         {keys::alt('p'), "\r"},
         [](LinkedSession& s, size_t m) {
             size_t at = s.terminal->screen().find("New path=", m);
             return at != std::string::npos && s.terminal->wait_for("\r\x1b[0m", WAIT, at);
         }},
    };
    for (const auto& row : table) {
        LinkedSession s;
        size_t m = s.terminal->mark();
        for (const std::string& k : row.keys) s.terminal->type(k);
        ASSERT_TRUE(eventually([&] { return row.done(s, m); })) << row.what;
        std::string out = s.terminal->screen_since(m);
        EXPECT_FALSE(line_feed_under_background(out)) << row.what << ": " << hex(out);
        EXPECT_NE(out.find("\x1b[49m\r\n"), std::string::npos) << row.what;
    }
}

TEST(ScreenAndModes, NoColorTurnsEveryColourOffAndKeepsTheTitle) {
    const struct {
        const char* no_color;
        std::vector<std::string> extra;
    } table[] = {
        {"1", {}},
        {nullptr, {"--no-color"}},
    };
    for (const auto& row : table) {
        ScopedEnv env("NO_COLOR", row.no_color);
        LinkedSession s({"--no-echo"}, row.extra);
        s.sim.command("send AB");
        ASSERT_TRUE(s.terminal->wait_for("AB"));
        s.terminal->type(keys::alt('c'));
        s.terminal->type("P\r");
        ASSERT_TRUE(s.terminal->wait_for("Current work directory="));
        s.terminal->type(keys::ctrl_f(6));
        s.sent_from(1);
        // The marker reached the controller after the clear was written, but
        // the screen is read apart from the link: wait for it there.
        EXPECT_TRUE(s.terminal->wait_for("\x1b[2J")) << "clearing still works";
        std::string out = s.terminal->screen();
        EXPECT_EQ(out.find("\x1b[0"), std::string::npos) << hex(out);
        EXPECT_NE(out.find("\x1b]0;[UDP]Connect to 127.0.0.1:"), std::string::npos);
    }
}

// xterm's meta-sends-escape mode is saved and turned on at the start, and
// put back on every way out, as the input mode is.
TEST(ScreenAndModes, MetaSendsEscapeIsRestoredOnEveryWayOut) {
    const char* const SET = "\x1b[?1036s\x1b[?1036h";
    const char* const RESTORE = "\x1b[?1036r";
    const struct {
        const char* way;
        std::function<void(Terminal&)> end;
        int status;
    } table[] = {
        {"Alt+X", [](Terminal& t) { t.type(keys::alt('x')); }, 0},
        {"SIGTERM", [](Terminal& t) { t.signal(SIGTERM); }, -SIGTERM},
        {"Ctrl+C", [](Terminal& t) { t.type("\x03"); }, -SIGINT},
    };
    for (const auto& row : table) {
        TempDir dir;
        Sim sim({"--no-echo"});
        Terminal t(sim.terminal_args(), dir.path());
        ASSERT_TRUE(t.wait_for("Alt+X quits")) << row.way;
        EXPECT_NE(t.screen().find(SET), std::string::npos) << row.way;
        EXPECT_EQ(t.screen().find(RESTORE), std::string::npos) << row.way;
        row.end(t);
        EXPECT_EQ(t.wait_exit(), row.status) << row.way;
        std::string out = t.screen();
        EXPECT_NE(out.find(RESTORE, out.find(SET)), std::string::npos) << row.way;
    }
    TempDir dir;
    Terminal usage({"-x"}, dir.path());
    EXPECT_EQ(usage.wait_exit(), 1);
    EXPECT_NE(usage.screen().find(RESTORE), std::string::npos) << "usage exit";
}

} // namespace
