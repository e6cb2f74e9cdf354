// The command-line options: letters in either case after '-' or '/', the
// separator after the letter, the usage exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session.h"
#include "apply_arguments.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "settings/settings_state.h"

namespace {

// exit_code is -1 when apply_arguments returned without an exit; the other int fields are compared
// as plain values.
struct Outcome {
    std::string server;
    int port;
    int dirty, broadcast, line;
    int exit_code; // -1: no exit
};

// Each call gets a fresh Session, so the result shows only what these arguments did.
Outcome run(std::vector<std::string> args) {
    Session session;
    SettingsState& settings_state = session.settings_state;
    int exit_code = apply_arguments(session, args);
    return {settings_state.values.server_text, settings_state.values.server_port,
            settings_state.settings_dirty,     session.modes.broadcast_mode,
            session.modes.line_mode,           exit_code};
}

// "-px2000" is refused because its value is not a number, while "-p:" with no value changes
// nothing and does not exit. "-us" sets the server and port without marking the settings dirty.
// Later arguments override earlier ones, and "-x" stops the run with port 1 already set. 127
// characters is the longest server accepted; 128 is ignored without an exit.
TEST(Options, Table) {
    const std::string dflt = DEFAULT_SERVER;
    const struct {
        std::vector<std::string> args;
        Outcome expected;
    } table[] = {
        {{"-S:host.local"}, {"host.local", 23, 1, 0, 0, -1}},
        {{"/s:10.0.0.1"}, {"10.0.0.1", 23, 1, 0, 0, -1}},
        {{"-p:2000"}, {dflt, 2000, 1, 0, 0, -1}},
        {{"-p=2000"}, {dflt, 2000, 1, 0, 0, -1}},
        {{"-px2000"}, {dflt, 23, 0, 0, 0, 1}},
        {{"-p:"}, {dflt, 23, 0, 0, 0, -1}},
        {{"-p"}, {dflt, 23, 0, 0, 0, 1}},
        {{"-p:abc"}, {dflt, 23, 0, 0, 0, 1}},
        {{"-p: -5"}, {dflt, 23, 0, 0, 0, 1}},
        {{"-us"}, {"255.255.255.255", 57188, 0, 0, 0, -1}},
        {{"-uS"}, {"255.255.255.255", 57188, 0, 0, 0, -1}},
        {{"-ux"}, {dflt, 23, 0, 0, 0, -1}},
        {{"-u"}, {dflt, 23, 0, 0, 0, -1}},
        {{"-Lanything"}, {dflt, 23, 0, 1, 1, -1}},
        {{"plain"}, {dflt, 23, 0, 0, 0, 1}},
        {{"-s:a", "-us"}, {"255.255.255.255", 57188, 1, 0, 0, -1}},
        {{"-us", "-s:a"}, {"a", 57188, 1, 0, 0, -1}},
        {{"-p:1", "-x", "-p:2"}, {dflt, 1, 1, 0, 0, 1}},
        {{"-"}, {dflt, 23, 0, 0, 0, 1}},
        {{"/"}, {dflt, 23, 0, 0, 0, 1}},
        {{"-s:" + std::string(128, 'h')}, {dflt, 23, 0, 0, 0, -1}},
        {{"-s:" + std::string(127, 'h')}, {std::string(127, 'h'), 23, 1, 0, 0, -1}},
    };
    for (const auto& row : table) {
        Outcome got = run(row.args);
        std::string where = row.args.empty() ? "" : row.args[0];
        EXPECT_EQ(got.server, row.expected.server) << where;
        EXPECT_EQ(got.port, row.expected.port) << where;
        EXPECT_EQ(got.dirty, row.expected.dirty) << where;
        EXPECT_EQ(got.broadcast, row.expected.broadcast) << where;
        EXPECT_EQ(got.line, row.expected.line) << where;
        EXPECT_EQ(got.exit_code, row.expected.exit_code) << where;
    }
}

// An unknown option prints exactly this usage text, byte for byte, to standard output.
TEST(Options, UsageTextBytes) {
    run({"-x"});
    EXPECT_EQ(fake::output(), "usage: client [-p:x] [-s:IP]\n\n"
                              "       /p:x      Remote port to send to\n"
                              "       /s:IP     Server\xA1\xA6s IP address or host name\n");
}

} // namespace
