// What a newcomer meets first: the help, options that cannot pick another
// controller by mistake, failures said in words, colours that stay on their
// text, and the terminal modes put back on the way out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>

#include "session.h"

using namespace e2e;

namespace {

// The end-to-end tests read colour sequences byte for byte: a NO_COLOR of
// the user's shell must not reach the programs they start (the tests that
// want it set it themselves).
const int no_color_cleared = unsetenv("NO_COLOR");

// Sets an environment variable for the programs a test starts, and puts the
// old value back at the end.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

const std::string USAGE_HEAD = "usage: client [-p:x] [-s:IP]\r\n\r\n"
                               "       /p:x      Remote port to send to\r\n"
                               "       /s:IP     Server";

TEST(FirstMinutes, HelpAndVersionPrintAndExitWithZero) {
    const struct {
        const char* option;
        std::vector<std::string> wanted;
    } table[] = {
        {"--help",
         {"-s:ADDRESS", "-p:PORT", "-l ", "-us ", "--no-color", "--version", "Alt+X", "F1",
          "tavrel.ini", "man tavrel"}},
        {"--version", {"tavrel 1.0.0\r\n"}},
    };
    for (const auto& row : table) {
        TempDir dir;
        Terminal t({"-p:7", row.option}, dir.path());
        EXPECT_EQ(t.wait_exit(), 0) << row.option;
        std::string screen = t.screen();
        for (const std::string& word : row.wanted)
            EXPECT_NE(screen.find(word), std::string::npos) << row.option << ": " << word;
        EXPECT_EQ(screen.find("\x1b[0;32m"), std::string::npos) << "no banner, no colour";
        EXPECT_FALSE(dir.exists("tavrel.ini")) << row.option;
    }
}

// The usage text's quotation mark in the terminal's encoding.
TEST(FirstMinutes, UsageQuoteFollowsTheLocale) {
    const struct {
        const char* lc_all;
        std::string quote;
    } table[] = {
        {"C.UTF-8", "\xE2\x80\x99"},
        {"C", "'"},
    };
    for (const auto& row : table) {
        ScopedEnv env("LC_ALL", row.lc_all);
        TempDir dir;
        Terminal t({"-x"}, dir.path());
        EXPECT_EQ(t.wait_exit(), 1) << row.lc_all;
        EXPECT_NE(t.screen().find(USAGE_HEAD + row.quote + "s IP address or host name\r\n"),
                  std::string::npos)
            << row.lc_all << ": " << hex(t.screen());
    }
}

// Arguments that no option takes, and ports that cannot be one: refused with
// a line naming them, exit code 1, and no settings file. Inside the private
// namespace only: a mistake here would send to another address.
TEST(FirstMinutes, RefusedArgumentsEndTheProgramBeforeAnythingIsWritten) {
    if (!in_private_netns()) GTEST_SKIP() << "needs the private network namespace";
    const struct {
        std::vector<std::string> args;
        bool usage;
        std::string line;
    } table[] = {
        {{"-s:127.0.0.1", "5000"}, true, "tavrel: argument not understood: 5000\r\n"},
        {{"-s:127.0.0.1", "--frobnicate"},
         true,
         "tavrel: argument not understood: --frobnicate\r\n"},
        {{"-s:127.0.0.1", "-p:99999"},
         false,
         "tavrel: the port must be a number from 1 to 65535: -p:99999\r\n"},
        {{"-s:127.0.0.1", "-p:abc"},
         false,
         "tavrel: the port must be a number from 1 to 65535: -p:abc\r\n"},
    };
    for (const auto& row : table) {
        TempDir dir;
        Terminal t(row.args, dir.path());
        EXPECT_EQ(t.wait_exit(), 1) << row.args.back();
        std::string screen = t.screen();
        EXPECT_NE(screen.find(row.line + "tavrel --help lists every option.\r\n"),
                  std::string::npos)
            << screen;
        EXPECT_EQ(screen.find(USAGE_HEAD) != std::string::npos, row.usage) << row.args.back();
        EXPECT_FALSE(dir.exists("tavrel.ini")) << row.args.back();
    }
}

// The server written right after the letter, or as the next argument, is the
// one the datagrams go to. Inside the private namespace only, for the same
// reason as above.
TEST(FirstMinutes, ServerAndPortGivenEveryWayReachTheController) {
    if (!in_private_netns()) GTEST_SKIP() << "needs the private network namespace";
    const std::vector<std::vector<std::string>> forms = {
        {"-s127.0.0.1", "-p%"},
        {"-s", "127.0.0.1", "-p", "%"},
        {"/S=127.0.0.1", "-p=%"},
    };
    for (const auto& form : forms) {
        TempDir dir;
        Sim sim({"--no-echo"});
        std::vector<std::string> args = form;
        for (auto& a : args) {
            size_t at = a.find('%');
            if (at != std::string::npos) a.replace(at, 1, std::to_string(sim.port()));
        }
        Terminal t(args, dir.path());
        ASSERT_TRUE(t.wait_for("Alt+X quits")) << args[0] << t.screen();
        t.type("q");
        EXPECT_TRUE(sim.wait_received(1)) << args[0];
        EXPECT_NE(dir.read("tavrel.ini").find("S127.0.0.1"), std::string::npos) << args[0];
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

TEST(FirstMinutes, LinkLineNamesTheControllerAndTheKeys) {
    LinkedSession s;
    EXPECT_TRUE(s.terminal->wait_for("Talking to the controller at 127.0.0.1 port " +
                                     std::to_string(s.sim.port()) +
                                     ". Alt+X quits, F1 lists the keys.\r\n"));
}

TEST(FirstMinutes, F1AndHelpListKeysAndCommandsAndTheTerminalGoesOn) {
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

TEST(FirstMinutes, ReceiveFailureIsSaidInWords) {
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

TEST(FirstMinutes, BackgroundColoursNeverPaintANewLine) {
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

TEST(FirstMinutes, NoColorTurnsEveryColourOffAndKeepsTheTitle) {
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
        std::string out = s.terminal->screen();
        EXPECT_EQ(out.find("\x1b[0"), std::string::npos) << hex(out);
        EXPECT_NE(out.find("\x1b]0;[UDP]Connect to 127.0.0.1:"), std::string::npos);
        EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "clearing still works";
    }
}

// xterm's meta-sends-escape mode is saved and turned on at the start, and
// put back on every way out, as the input mode is.
TEST(FirstMinutes, MetaSendsEscapeIsRestoredOnEveryWayOut) {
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
