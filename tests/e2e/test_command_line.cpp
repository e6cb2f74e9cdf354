// The command line as the program meets it: --help and --version, the usage
// text's quotation mark in the terminal's encoding, arguments and ports that
// are refused before anything is written, and the server and port given in
// every form reaching the controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scoped_env.h"
#include "session.h"

using namespace e2e;

namespace {

const std::string USAGE_HEAD = "usage: client [-p:x] [-s:IP]\r\n\r\n"
                               "       /p:x      Remote port to send to\r\n"
                               "       /s:IP     Server";

TEST(CommandLine, HelpAndVersionPrintAndExitWithZero) {
    // The rows name the broadcast options (-l, -us) and run the program; like
    // every test that names them, this one runs only inside the private
    // network namespace (the program is given the loopback server all the same).
    if (!in_private_netns()) GTEST_SKIP() << "needs the private network namespace";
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
        Terminal t({"-s:127.0.0.1", "-p:7", row.option}, dir.path());
        EXPECT_EQ(t.wait_exit(), 0) << row.option;
        std::string screen = t.screen();
        for (const std::string& word : row.wanted)
            EXPECT_NE(screen.find(word), std::string::npos) << row.option << ": " << word;
        EXPECT_EQ(screen.find("\x1b[0;32m"), std::string::npos) << "no banner, no colour";
        EXPECT_FALSE(dir.exists("tavrel.ini")) << row.option;
    }
}

// The usage text's quotation mark in the terminal's encoding.
TEST(CommandLine, UsageQuoteFollowsTheLocale) {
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
        Terminal t({"-s:127.0.0.1", "-x"}, dir.path());
        EXPECT_EQ(t.wait_exit(), 1) << row.lc_all;
        EXPECT_NE(t.screen().find(USAGE_HEAD + row.quote + "s IP address or host name\r\n"),
                  std::string::npos)
            << row.lc_all << ": " << hex(t.screen());
    }
}

// Arguments that no option takes, and ports that cannot be one: refused with
// a line naming them, exit code 1, and no settings file. Inside the private
// namespace only: a mistake here would send to another address.
TEST(CommandLine, RefusedArgumentsEndTheProgramBeforeAnythingIsWritten) {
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
TEST(CommandLine, ServerAndPortGivenEveryWayReachTheController) {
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

} // namespace
