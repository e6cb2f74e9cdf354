// The command line as a newcomer meets it: a value right after the option
// letter or as the next argument, ports that cannot be one, arguments that no
// option takes (named on standard error), and the long options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/session.h"
#include "core/help_text.h"
#include "env_var.h"
#include "fake_platform.h"
#include "platform/platform.h"
#include "settings/settings_state.h"

namespace {

// Holds what one run leaves: the server, port and dirty flag from the settings, and the output and
// errors the fake collected.
struct Result {
    std::string server;
    int port;
    int dirty;
    int exit_code; // -1: no exit
    std::string out, err;
};

// The program name is static so its pointer stays valid after return. The other pointers point
// into `args`, which must outlive the vector returned.
std::vector<char*> argv_of(std::vector<std::string>& args) {
    static std::string program = "tavrel";
    std::vector<char*> argv{program.data()};
    for (auto& a : args) argv.push_back(a.data());
    return argv;
}

// Applies the options (pass: apply_options) or only the early ones to a
// fresh session.
Result run(void (*pass)(int, char**), std::vector<std::string> args) {
    // Each run builds its own Session, so the rows of one table do not affect each other.
    Session session;
    SettingsState& settings_state = session.settings_state;
    fake::reset();
    std::vector<char*> argv = argv_of(args);
    int exit_code = -1;
    // The fake's exit throws ExitCalled, so a path that ends the program returns here with its
    // code instead of ending the test process.
    try {
        // With a null pass, the full apply_options runs on the session. Otherwise the early pass
        // runs, which is given no session, so the session's settings stay at their starting
        // values.
        if (pass)
            pass(static_cast<int>(argv.size()), argv.data());
        else
            apply_options(session, static_cast<int>(argv.size()), argv.data());
    } catch (const fake::ExitCalled& e) {
        exit_code = e.code;
    }
    return {settings_state.values.server_text,
            settings_state.values.server_port,
            settings_state.settings_dirty,
            exit_code,
            fake::output(),
            fake::errors()};
}

// The usage text is compared byte for byte.
const std::string USAGE = "usage: client [-p:x] [-s:IP]\n\n"
                          "       /p:x      Remote port to send to\n"
                          "       /s:IP     Server\xA1\xA6s IP address or host name\n";
// Every refused argument is followed by this line on standard error.
const std::string SEE_HELP = "tavrel --help lists every option.\n";

// The value may follow the letter directly, after ':' or '=', after a space in the same argument,
// or as the next argument. "-s:" with nothing after it changes nothing, leaves the settings clean
// and prints no error. Rows that do not set a port expect 23.
TEST(OptionArguments, ValueStartsAfterTheLetterUnlessASeparatorStandsThere) {
    const std::string dflt = DEFAULT_SERVER;
    const struct {
        std::vector<std::string> args;
        std::string server;
        int port, dirty;
    } table[] = {
        {{"-s127.0.0.1"}, "127.0.0.1", 23, 1},
        {{"-s:127.0.0.1"}, "127.0.0.1", 23, 1},
        {{"-s=127.0.0.1"}, "127.0.0.1", 23, 1},
        {{"-s 127.0.0.1"}, "127.0.0.1", 23, 1},
        {{"-s", "127.0.0.1"}, "127.0.0.1", 23, 1},
        {{"/S", "127.0.0.1"}, "127.0.0.1", 23, 1},
        {{"-p5000"}, dflt, 5000, 1},
        {{"-p", "5000"}, dflt, 5000, 1},
        {{"-p 5000"}, dflt, 5000, 1},
        {{"-p:1"}, dflt, 1, 1},
        {{"-p:65535"}, dflt, 65535, 1},
        {{"-s", "127.0.0.1", "-p", "5000"}, "127.0.0.1", 5000, 1},
        {{"-s:"}, dflt, 23, 0},
    };
    for (const auto& row : table) {
        Result r = run(nullptr, row.args);
        // Names at most the first two arguments in a failure message.
        std::string where = row.args[0] + (row.args.size() > 1 ? " " + row.args[1] : "");
        EXPECT_EQ(r.exit_code, -1) << where;
        EXPECT_EQ(r.server, row.server) << where;
        EXPECT_EQ(r.port, row.port) << where;
        EXPECT_EQ(r.dirty, row.dirty) << where;
        EXPECT_EQ(r.err, "") << where;
    }
}

// Each is refused before anything is changed for good: exit code 1, and the
// settings file is never reached (apply_options ends the program first).
TEST(OptionArguments, RefusedArgumentsAreNamed) {
    // The usage text is printed only for arguments no option takes. A bad port or a missing value
    // gives only its error line. "-s" followed by "-p:5000" counts as a missing value, because the
    // next argument starts with '-'. 4294967319 is 2^32 + 23, and it must still be refused.
    const struct {
        std::vector<std::string> args;
        bool usage;
        std::string err_line;
    } table[] = {
        {{"127.0.0.1"}, true, "tavrel: argument not understood: 127.0.0.1\n"},
        {{"-s:127.0.0.1", "5000"}, true, "tavrel: argument not understood: 5000\n"},
        {{"-x"}, true, "tavrel: argument not understood: -x\n"},
        {{"--bogus"}, true, "tavrel: argument not understood: --bogus\n"},
        {{"-p:99999"}, false, "tavrel: the port must be a number from 1 to 65535: -p:99999\n"},
        {{"-p:abc"}, false, "tavrel: the port must be a number from 1 to 65535: -p:abc\n"},
        {{"-p:0"}, false, "tavrel: the port must be a number from 1 to 65535: -p:0\n"},
        {{"-p:65536"}, false, "tavrel: the port must be a number from 1 to 65535: -p:65536\n"},
        {{"-p:2000x"}, false, "tavrel: the port must be a number from 1 to 65535: -p:2000x\n"},
        {{"-p", "99999"}, false, "tavrel: the port must be a number from 1 to 65535: -p 99999\n"},
        {{"-p:4294967319"},
         false,
         "tavrel: the port must be a number from 1 to 65535: -p:4294967319\n"},
        {{"-s"}, false, "tavrel: a value must follow -s\n"},
        {{"-s", "-p:5000"}, false, "tavrel: a value must follow -s\n"},
        {{"-p"}, false, "tavrel: a value must follow -p\n"},
    };
    for (const auto& row : table) {
        Result r = run(nullptr, row.args);
        const std::string& where = row.args.back();
        EXPECT_EQ(r.exit_code, 1) << where;
        // The port keeps its default in every refused row, including the ones after an -s that was
        // accepted.
        EXPECT_EQ(r.port, DEFAULT_PORT) << where;
        EXPECT_EQ(r.out, row.usage ? USAGE : "") << where;
        EXPECT_EQ(r.err, row.err_line + SEE_HELP) << where;
    }
}

// The main pass steps over long options: --help and --version neither print nor exit here, and
// -p:2000 is still applied.
TEST(OptionArguments, LongOptionsAreSkippedByTheMainPass) {
    Result r = run(nullptr, {"--no-color", "-p:2000", "--help", "--version"});
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.port, 2000);
}

TEST(OptionArguments, HelpListsEveryOptionTheKeysTheSettingsAndTheManPage) {
    // The early pass acts on --help alone: it prints the help and exits 0 without applying
    // -p:2000.
    Result r = run(take_early_options, {"-p:2000", "--help"});
    EXPECT_EQ(r.exit_code, 0);
    for (const char* word : {"-s:ADDRESS", "-p:PORT", "-l ", "-us ", "--no-color", "--help",
                             "--version", "Alt+X", "F1", "tavrel.ini"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    EXPECT_EQ(r.port, DEFAULT_PORT) << "nothing else was acted on";
}

// The manual as this system reads it: "man tavrel" (the text as written), on
// Windows the text file beside the program; the last line and the --run
// line name it.
TEST(OptionArguments, HelpNamesTheManualAsThisSystemReadsIt) {
    Result r = run(take_early_options, {"--help"});
    const std::string manual = plat_manual_name();
    std::string expected = HELP_OPTIONS;
    // "man tavrel" is 10 characters long. Moving on by the length of the replacement keeps the
    // loop from searching the text it just put in.
    for (size_t at = 0; (at = expected.find("man tavrel", at)) != std::string::npos;
         at += manual.size())
        expected.replace(at, 10, manual);
    EXPECT_EQ(r.out, expected);
    // The search starts at size() - 2 to skip the final newline, so the part taken is the whole
    // last line.
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "More: " + manual + "\n");
    EXPECT_NE(r.out.find("tells what happened (" + manual + ")\n"), std::string::npos) << r.out;
    // The measured length excludes the newline, so every line may hold at most 79 characters.
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 79u) << r.out.substr(start, end - start);
}

TEST(OptionArguments, VersionPrintsTheVersion) {
    Result r = run(take_early_options, {"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "tavrel " TAVREL_VERSION "\n");
}

// A NO_COLOR that is set but empty leaves colours on. Any non-empty value, or --no-color, turns
// them off.
TEST(OptionArguments, ColoursGoOffWithTheOptionOrANonEmptyNoColor) {
    const struct {
        const char* no_color; // nullptr: not set
        std::vector<std::string> args;
        bool colors;
    } table[] = {
        {nullptr, {}, true}, {nullptr, {"--no-color"}, false}, {"1", {}, false},
        {"", {}, true},      {"", {"--no-color"}, false},
    };
    for (const auto& row : table) {
        // A null value unsets the variable, so the "(unset)" rows see no NO_COLOR at all.
        set_env_var("NO_COLOR", row.no_color);
        Result r = run(take_early_options, row.args);
        EXPECT_EQ(r.exit_code, -1);
        EXPECT_EQ(fake::colors_on(), row.colors)
            << (row.no_color ? row.no_color : "(unset)") << " " << row.args.size();
    }
    // Unsets the variable again so later tests start without NO_COLOR.
    set_env_var("NO_COLOR", nullptr);
}

} // namespace
