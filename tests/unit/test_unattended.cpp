// Unattended use in the subsystems: the long options, the record of how a
// transfer ended (its reason in words for the failure line) and the first
// failure that decides an unattended run's exit code.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "apply_arguments.h"
#include "core/unattended.h"
#include "download/download_report.h"
#include "download/transfer_result.h"
#include "test_download_support.h"

using namespace dltest;

namespace {

struct Taken {
    std::string script, log;
    int linger;
    bool search;
    int search_ms;
    std::string server;
    int port;
    int exit_code; // -1: no exit
};

Taken apply(std::vector<std::string> args) {
    Session session; // its texts point into args
    int exit_code = apply_arguments(session, args);
    Taken t = {session.run_mode.script ? session.run_mode.script : "",
               session.run_mode.log_file ? session.run_mode.log_file : "",
               session.run_mode.linger_ms,
               session.run_mode.search,
               session.run_mode.search_ms,
               session.settings_state.server_text,
               session.settings_state.server_port,
               exit_code};
    return t;
}

TEST(UnattendedOptions, Table) {
    const std::string dflt = DEFAULT_SERVER;
    const std::string long_name(LOG_NAME_SIZE, 'n');
    const struct {
        std::vector<std::string> args;
        Taken expected;
    } table[] = {
        {{"--run", "deploy.F4"}, {"deploy.F4", "", 500, false, 2000, dflt, 23, -1}},
        {{"-s:127.0.0.1", "--run", "a b", "-p:9"},
         {"a b", "", 500, false, 2000, "127.0.0.1", 9, -1}},
        {{"--linger", "0"}, {"", "", 0, false, 2000, dflt, 23, -1}},
        {{"--linger", "1500", "--log", "rx.log"}, {"", "rx.log", 1500, false, 2000, dflt, 23, -1}},
        {{"--search"}, {"", "", 500, true, 2000, dflt, 23, -1}},
        {{"--search", "300", "-p:7"}, {"", "", 500, true, 300, dflt, 7, -1}},
        {{"--search", "-p:7"}, {"", "", 500, true, 2000, dflt, 7, -1}},
        // A value that is missing or no number is not taken: the argument is
        // then an unknown option (usage, exit code 1).
        {{"--run"}, {"", "", 500, false, 2000, dflt, 23, 1}},
        {{"--log", ""}, {"", "", 500, false, 2000, dflt, 23, 1}},
        {{"--log", long_name}, {"", "", 500, false, 2000, dflt, 23, 1}},
        {{"--linger"}, {"", "", 500, false, 2000, dflt, 23, 1}},
        {{"--linger", "-5"}, {"", "", 500, false, 2000, dflt, 23, 1}},
        {{"--linger", "5ms"}, {"", "", 500, false, 2000, dflt, 23, 1}},
        {{"--runs", "x"}, {"", "", 500, false, 2000, dflt, 23, 1}},
    };
    for (const auto& row : table) {
        std::string line;
        for (auto& a : row.args) line += a + " ";
        Taken got = apply(row.args);
        EXPECT_EQ(got.script, row.expected.script) << line;
        EXPECT_EQ(got.log, row.expected.log) << line;
        EXPECT_EQ(got.linger, row.expected.linger) << line;
        EXPECT_EQ(got.search, row.expected.search) << line;
        EXPECT_EQ(got.search_ms, row.expected.search_ms) << line;
        EXPECT_EQ(got.server, row.expected.server) << line;
        EXPECT_EQ(got.port, row.expected.port) << line;
        EXPECT_EQ(got.exit_code, row.expected.exit_code) << line;
    }
}

class TransferEnds : public Fixture {
  protected:
    WorkDir dir;
};

TEST_F(TransferEnds, EveryWayOfEndingIsRecordedAndNamed) {
    dir.write("DATA.BIN", pattern(1000));  // 4 blocks
    const std::string too_long(3000, 'x'); // larger than a receive takes: a receive error
    // The fake's "message too long" is the system's EMSGSIZE: 90 on Linux,
    // another number elsewhere.
    const std::string too_long_error =
        "receive error " + std::to_string(EMSGSIZE) + " at block 1 of 4";
    const struct {
        const char* what;
        const char* file;
        std::vector<std::string> replies;
        TransferEnd end;
        int block;
        std::string reason;
    } table[] = {
        {"all acknowledged",
         "DATA.BIN",
         {"\x06", "\x06", "\x06", "\x06", "\x06"},
         TransferEnd::ok,
         4,
         ""},
        {"three NAKs to block 2",
         "DATA.BIN",
         {"\x06", "\x06", "\x15", "\x15", "\x15"},
         TransferEnd::naks,
         2,
         "three NAKs at block 2 of 4"},
        {"'?' to the information",
         "DATA.BIN",
         {"?"},
         TransferEnd::wrong_answer,
         0,
         "the controller answered 0x3F instead of ACK at the file information (4 blocks)"},
        {"silence after block 3",
         "DATA.BIN",
         {"\x06", "\x06", "\x06", "\x06"},
         TransferEnd::no_reply,
         4,
         "no reply from the controller at block 4 of 4"},
        {"receive error at block 1",
         "DATA.BIN",
         {"\x06", too_long},
         TransferEnd::receive_error,
         1,
         too_long_error},
        {"link dropped at block 1",
         "DATA.BIN",
         {"\x06", ""},
         TransferEnd::link_dropped,
         1,
         "the controller dropped the link at block 1 of 4"},
        {"no such file",
         "NOPE.BIN",
         {"\x06"},
         TransferEnd::cannot_open,
         0,
         "the file cannot be opened"},
    };
    for (const auto& row : table) {
        fake::reset();
        for (auto& r : row.replies) fake::push_reply(r);
        char name[FILE_NAME_SIZE];
        snprintf(name, sizeof name, "%s", row.file);
        download_and_report(session, name);
        const TransferResult& result = session.download.transfer_result;
        EXPECT_EQ(static_cast<int>(result.end), static_cast<int>(row.end)) << row.what;
        EXPECT_EQ(result.block, row.block) << row.what;
        EXPECT_STREQ(result.file, row.file) << row.what;
        char reason[200];
        describe_transfer_end(result, reason, sizeof reason);
        EXPECT_EQ(std::string(reason), row.reason) << row.what;
        std::string out = fake::output();
        std::string red = std::string("{04}Download of ") + row.file + " failed: " + row.reason;
        if (row.reason[0])
            EXPECT_NE(out.find(red + "\n\r"), std::string::npos) << row.what << out;
        else
            EXPECT_EQ(out.find("failed"), std::string::npos) << row.what << out;
        EXPECT_FALSE(session.run_mode.transfer_running) << row.what;
    }
}

TEST(TransferReasons, EndsThatTheFakeLinkCannotMake) {
    const struct {
        TransferEnd end;
        int block;
        std::string reason;
    } table[] = {
        {TransferEnd::ended_early, 3, "the file ended early at block 3 of 4"},
        {TransferEnd::too_large, 0, "the file is 2 GiB or more"},
        {TransferEnd::none, 2, "the transfer ended without its last ACK at block 2 of 4"},
    };
    for (const auto& row : table) {
        TransferResult result;
        begin_transfer_result(result, "DATA.BIN");
        result.blocks = 4;
        result.block = row.block;
        result.end = row.end;
        char reason[200];
        describe_transfer_end(result, reason, sizeof reason);
        EXPECT_EQ(std::string(reason), row.reason);
    }
}

TEST(RunOutcome, FirstFailureDecidesAndOnlyWhenUnattended) {
    {
        Session session;
        note_run_failure(session.run_mode, EXIT_TRANSFER_FAILED);
        EXPECT_EQ(run_exit_code(session.run_mode), EXIT_OK)
            << "the interactive program always ends with 0";
        std::string script = "deploy.F4";
        session.run_mode.script = script.c_str();
        note_run_failure(session.run_mode, EXIT_NEVER_ASKED);
        note_run_failure(session.run_mode, EXIT_TRANSFER_FAILED);
        EXPECT_EQ(run_exit_code(session.run_mode), EXIT_NEVER_ASKED);
    }
    {
        Session session;
        session.run_mode.keys_from_pipe = true;
        EXPECT_EQ(run_exit_code(session.run_mode), EXIT_OK);
        note_run_failure(session.run_mode, EXIT_COMMAND_ERROR);
        EXPECT_EQ(run_exit_code(session.run_mode), EXIT_COMMAND_ERROR);
    }
}

} // namespace
