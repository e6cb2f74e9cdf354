// Unattended use in the subsystems: the long options, the record of how a
// transfer ended (its reason in words for the failure line), the first
// failure that decides an unattended run's exit code, the stop at a failed
// transfer and the report of --report.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h> // mkfifo
#endif

#include "apply_arguments.h"
#include "core/run_report.h"
#include "core/unattended.h"
#include "download/download_report.h"
#include "download/transfer_result.h"
#include "session_calls.h"
#include "settings/settings_state.h"
#include "test_download_support.h"

using namespace dltest;

namespace {

// Holds the options apply_arguments leaves in a Session, copied into strings and ints so a table
// row can be compared field by field after the Session is gone; a null script or log name becomes
// an empty string.
struct Taken {
    std::string script, log;
    int linger;
    bool search;
    int search_ms;
    std::string server;
    int port;
    int exit_code; // -1: no exit
};

// Builds a fresh Session on each call, so every row starts from the defaults. args is this
// function's own copy and lives until the return, and Taken copies the texts out before then.
Taken apply(std::vector<std::string> args) {
    Session session; // its texts point into args
    SettingsState& settings_state = session.settings_state;
    int exit_code = apply_arguments(session, args);
    Taken t = {session.run_state.options.script ? session.run_state.options.script : "",
               session.run_state.options.log_file ? session.run_state.options.log_file : "",
               session.run_state.options.linger_ms,
               session.run_state.options.search,
               session.run_state.options.search_ms,
               settings_state.values.server_text,
               settings_state.values.server_port,
               exit_code};
    return t;
}

// The rows show the defaults: linger 500, search 2000 ms, DEFAULT_SERVER and port 23. '--search
// 300' takes the number, while '--search -p:7' keeps 2000 and reads '-p:7' as the next option. A
// log name of LOG_NAME_SIZE characters is refused, like a missing one.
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
        // The arguments joined with blanks name the failing row in each message.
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

// --report needs a following name that is neither empty nor led by '-'. --keep-going takes no
// value, so '--keep-going=yes' is an unknown option and gives exit code 1.
TEST(UnattendedOptions, ReportAndKeepGoing) {
    const struct {
        std::vector<std::string> args;
        std::string report;
        bool keep_going;
        int exit_code; // -1: no exit
    } table[] = {
        {{"--run", "d.F4", "--report", "run.txt"}, "run.txt", false, -1},
        {{"--keep-going", "--run", "d.F4"}, "", true, -1},
        {{"--report", "r", "--keep-going"}, "r", true, -1},
        // A value led by '-' would be the next option taken for a name.
        {{"--report", "--keep-going"}, "", false, 1},
        {{"--report", "-s:10.0.0.1"}, "", false, 1},
        {{"--report"}, "", false, 1},
        {{"--report", ""}, "", false, 1},
        {{"--keep-going=yes"}, "", false, 1},
    };
    for (const auto& row : table) {
        std::vector<std::string> args = row.args;
        std::string line;
        for (auto& a : args) line += a + " ";
        Session session;
        int exit_code = apply_arguments(session, args);
        EXPECT_EQ(exit_code, row.exit_code) << line;
        // A row that ends with usage leaves no options to check.
        if (exit_code != -1) continue;
        EXPECT_EQ(session.run_state.options.report_file ? session.run_state.options.report_file
                                                        : "",
                  row.report)
            << line;
        EXPECT_EQ(session.run_state.options.keep_going, row.keep_going) << line;
    }
}

class TransferEnds : public Fixture {
  protected:
    ScratchFiles dir;
};

TEST_F(TransferEnds, EveryWayOfEndingIsRecordedAndNamed) {
    dir.write("DATA.BIN", pattern(1000));  // 4 blocks
    const std::string too_long(3000, 'x'); // larger than a receive takes: a receive error
    // The fake's "message too long" is the system's EMSGSIZE: 90 on Linux,
    // another number elsewhere.
    const std::string too_long_error =
        "receive error " + std::to_string(EMSGSIZE) + " at block 1 of 4";
    // Replies are taken in order: the first answers the file information, and the rest answer
    // blocks 1 to 4. Five ACKs finish at block 4. ACK, ACK and three NAKs stop at block 2. Four
    // ACKs leave block 4 unanswered. '?' stops before any block, at block 0. An empty reply counts
    // as a dropped link, and the 3000-byte reply as a receive error.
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
        // Each row resets the fake before it queues its own replies.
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
        // The reason is built from the result alone, from its end, block and blocks, and the same
        // words follow 'failed: ' on the screen.
        describe_transfer_end(result, reason, sizeof reason);
        EXPECT_EQ(std::string(reason), row.reason) << row.what;
        std::string out = fake::output();
        std::string red = std::string("{04}Download of ") + row.file + " failed: " + row.reason;
        if (row.reason[0])
            EXPECT_NE(out.find(red + "\n\r"), std::string::npos) << row.what << out;
        else
            EXPECT_EQ(out.find("failed"), std::string::npos) << row.what << out;
        // Every end, failed or not, clears transfer_running.
        EXPECT_FALSE(session.run_state.transfer_running) << row.what;
    }
}

// These ends are set by hand on a result begun for DATA.BIN with 4 blocks. The too_large reason
// names no block.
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
        note_run_failure(session.run_state, EXIT_TRANSFER_FAILED);
        EXPECT_EQ(run_exit_code(session.run_state), EXIT_OK)
            << "the interactive program always ends with 0";
        // options.script is only a pointer, so the string it points into must outlive its use
        // here.
        std::string script = "deploy.F4";
        session.run_state.options.script = script.c_str();
        // The failure noted before script was set is not kept. Once the run counts as unattended,
        // the code is EXIT_NEVER_ASKED, the first failure noted since then, and the later
        // EXIT_TRANSFER_FAILED does not replace it.
        note_run_failure(session.run_state, EXIT_NEVER_ASKED);
        note_run_failure(session.run_state, EXIT_TRANSFER_FAILED);
        EXPECT_EQ(run_exit_code(session.run_state), EXIT_NEVER_ASKED);
    }
    {
        Session session;
        // keys_from_pipe also makes the run unattended; with no failure noted, it still ends with
        // EXIT_OK.
        session.run_state.options.keys_from_pipe = true;
        EXPECT_EQ(run_exit_code(session.run_state), EXIT_OK);
        note_run_failure(session.run_state, EXIT_COMMAND_ERROR);
        EXPECT_EQ(run_exit_code(session.run_state), EXIT_COMMAND_ERROR);
    }
}

// A failed transfer (2) or a file never asked for (3) stops an unattended
// run; other failures, --keep-going and the interactive program stop
// nothing. The first failure's reason is kept, later ones are not.
TEST(RunOutcome, StopAndReason) {
    // The rows show the codes: a failed transfer 2, never asked 3, script unreadable 4 and command
    // error 5. In the third row the link failure comes first and decides the code, 6, and the
    // transfer failure after it still stops the run. With --keep-going nothing stops, and the
    // first failure, 2, still decides.
    const struct {
        const char* what;
        bool unattended, keep_going;
        std::vector<ExitCode> failures;
        bool stopped;
        int code;
    } table[] = {
        {"transfer failed", true, false, {EXIT_TRANSFER_FAILED}, true, 2},
        {"never asked", true, false, {EXIT_NEVER_ASKED}, true, 3},
        {"unreachable, then a transfer failed",
         true,
         false,
         {EXIT_LINK_FAILED, EXIT_TRANSFER_FAILED},
         true,
         6},
        {"command error", true, false, {EXIT_COMMAND_ERROR}, false, 5},
        {"script unreadable", true, false, {EXIT_SCRIPT_UNREADABLE}, false, 4},
        {"--keep-going", true, true, {EXIT_TRANSFER_FAILED, EXIT_NEVER_ASKED}, false, 2},
        {"interactive", false, false, {EXIT_TRANSFER_FAILED}, false, 0},
    };
    for (const auto& row : table) {
        Session session;
        session.run_state.options.keys_from_pipe = row.unattended;
        session.run_state.options.keep_going = row.keep_going;
        int n = 0;
        for (ExitCode code : row.failures)
            note_run_failure(session.run_state, code, ("reason " + std::to_string(++n)).c_str());
        EXPECT_EQ(run_stopped(session.run_state), row.stopped) << row.what;
        EXPECT_EQ(run_exit_code(session.run_state), row.code) << row.what;
        // failure_told is set in each unattended row, all of which note a failure, and stays false
        // in the interactive row.
        EXPECT_EQ(session.run_state.failure_told.load(), row.unattended) << row.what;
        if (row.unattended) {
            EXPECT_STREQ(session.run_state.failure_reason, "reason 1") << row.what;
        }
    }
}

// The file's text with CR LF read as LF (Windows writes text files so).
std::string file_text(const std::string& path) {
    // Binary mode passes every CR to the loop below, which drops a CR only when an LF follows it;
    // a lone CR stays in the text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

class Report : public Fixture {
  protected:
    ScratchFiles dir;
};

// The report holds tavrel's own lines only: one per transfer (names shown
// as visible text, so that none can start a line of its own), the first
// failure's line and the exit code in words.
TEST_F(Report, LinesOfTheRun) {
    // Marks the run as unattended, as when keys come from a pipe.
    session.run_state.options.keys_from_pipe = true;
    ASSERT_EQ(start_report(session.run_report, "run.txt"), 0) << fake::errors();
    EXPECT_EQ(file_text(dir.path() + "/run.txt"), "");
    // Kept as a full name: a piped Alt+P may change the working directory.
    EXPECT_TRUE(std::filesystem::path(session.run_report.path).is_absolute());
    EXPECT_TRUE(std::filesystem::equivalent(session.run_report.path, dir.path() + "/run.txt"));
    // The second name holds a line feed, which the report writes as '^J', so the text after it
    // cannot start an 'exit' line of its own.
    report_transfer(session.run_report, "transfer a.bin size 3 blocks 1 time 0.001 ok");
    report_transfer(session.run_report,
                    "transfer x\nexit 0 ok.bin size 3 blocks 1 time 0.001 failed: no reply");
    note_run_failure(session.run_state, EXIT_TRANSFER_FAILED, "Download of x failed: no reply");
    // finish_report appends the failure line with the reason given to note_run_failure, then exit
    // code 2 with its words.
    finish_report(session.run_report, session.run_state, 2);
    EXPECT_EQ(file_text(dir.path() + "/run.txt"),
              "transfer a.bin size 3 blocks 1 time 0.001 ok\n"
              "transfer x^Jexit 0 ok.bin size 3 blocks 1 time 0.001 failed: no reply\n"
              "failure Download of x failed: no reply\n"
              "exit 2 a transfer failed\n");
}

TEST_F(Report, TransfersBeyondTheBufferAreCounted) {
    ASSERT_EQ(start_report(session.run_report, "run.txt"), 0);
    const std::string line = "transfer " + std::string(100, 'n') + " size 1 blocks 1 time 0.001 ok";
    const int lines = 500; // more than the buffer holds
    for (int i = 0; i < lines; ++i) report_transfer(session.run_report, line.c_str());
    finish_report(session.run_report, session.run_state, 0);
    std::string text = file_text(dir.path() + "/run.txt");
    int listed = 0;
    // Each match moves the search past the line just found.
    for (size_t at = 0; (at = text.find(line + "\n", at)) != std::string::npos; at += line.size())
        ++listed;
    EXPECT_GT(listed, 0);
    EXPECT_LT(listed, lines);
    // The transfers that were not listed are counted on one line: 500 minus the listed lines.
    EXPECT_NE(text.find("unlisted " + std::to_string(lines - listed) + " transfers\n"),
              std::string::npos);
    // The exit line still ends the file, after the count of unlisted transfers.
    const std::string last = "\nexit 0 every file reached its last ACK and no line failed\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// The file the user keeps is replaced whole (a new file renamed over it),
// never written in place: another name of the old file keeps the old text.
// What is no regular file is refused at the start.
TEST_F(Report, ReplacedWholeAndOnlyARegularFile) {
    namespace fs = std::filesystem;
    dir.write("run.txt", "the old report\n");
    fs::create_hard_link(dir.path() + "/run.txt", dir.path() + "/kept.txt");
    ASSERT_EQ(start_report(session.run_report, "run.txt"), 0);
    finish_report(session.run_report, session.run_state, 0);
    EXPECT_EQ(file_text(dir.path() + "/kept.txt"), "the old report\n");
    // An exit-0 run with no transfers still replaces the file, leaving only the exit line.
    EXPECT_EQ(file_text(dir.path() + "/run.txt"),
              "exit 0 every file reached its last ACK and no line failed\n");

    fs::create_directory(dir.path() + "/adir");
    // Refused names are a directory, a path in a missing directory, the null device and, outside
    // Windows, a FIFO. start_report returns -1 for each and writes the reason to fake::errors.
    std::vector<std::string> refused = {"adir", "no-such-dir/run.txt"};
#ifdef _WIN32
    refused.push_back("NUL");
#else
    refused.push_back("/dev/null");
    // The FIFO is made with mode 0600 in the scratch directory, and the test stops if mkfifo
    // fails.
    ASSERT_EQ(mkfifo((dir.path() + "/apipe").c_str(), 0600), 0);
    refused.push_back("apipe");
#endif
    for (const std::string& name : refused) {
        fake::reset();
        // Each name gets a new RunReport, so one refusal cannot depend on what an earlier start
        // left.
        RunReport report;
        EXPECT_EQ(start_report(report, name.c_str()), -1) << name;
        EXPECT_NE(fake::errors().find("tavrel: the report "), std::string::npos) << name;
        EXPECT_NE(fake::errors().find(" cannot be written: "), std::string::npos) << name;
        finish_report(report, session.run_state, 0); // writes nothing
    }
#ifndef _WIN32
    // The refusal left the FIFO in place rather than replacing it with a regular file.
    EXPECT_EQ(fs::status(dir.path() + "/apipe").type(), fs::file_type::fifo);
#endif
}

} // namespace
