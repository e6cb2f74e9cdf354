// The load commands (open check, arming, the wait and its bounds) and both
// forms of pause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/session.h"
#include "commands/load_command.h"
#include "commands/script_runner.h"
#include "commands/slash_commands.h"
#include "commands/tokenizer.h"
#include "core/download_requests.h"
#include "core/quit_request.h"
#include "core/shared_records.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "keyboard/key_reader.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "session_calls.h"
#include "token_count.h"

namespace {

using Datagrams = std::vector<std::string>;
using namespace std::chrono_literals;

// Each test gets a fresh process state and a new ScratchDir, held in an optional so that it is
// made after fresh_process() in SetUp and gone in TearDown. write() and run() work on relative
// file names and on the fixture's one Session.
class SlashLoadPause : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_process();
        scratch_.emplace();
    }
    void TearDown() override { scratch_.reset(); }
    // Binary mode keeps the bytes as given. The temporary stream is closed at the end of the
    // statement, so the file is complete before the next line opens it.
    static void write(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    void run(const std::string& line) {
        TokenLine words;
        ASSERT_GT(token_count(words, line.c_str()), 0) << line;
        run_slash_command(session, words.tokens());
    }
    Session session;

  private:
    std::optional<ScratchDir> scratch_;
};

// Plays the service loop's part: sends the command once the load command
// has asked, takes the request as a '!' would, "downloads" for a while, and
// says it was served.
class FakeMainThread {
  public:
    // The thread polls every millisecond. send_due_command sends whatever command the load has
    // queued, and only once something has been sent does the thread try take_answered, with a
    // deadline of now plus 1 ms, standing in for the controller's '!'. If stop_ is set before a
    // request is taken, the thread just returns.
    explicit FakeMainThread(Session& session, std::chrono::milliseconds transfer = 50ms)
        : thread_([this, &session, transfer] {
              DownloadRequest request;
              for (;;) {
                  send_due_command(session.download_requests, session.link, session.run_state,
                                   session.modes);
                  if (!fake::sent().empty() &&
                      session.download_requests.take_answered(RequestClock::now() + 1ms, &request))
                      break;
                  if (stop_) return;
                  std::this_thread::sleep_for(1ms);
              }
              // Name and kind are recorded before the transfer sleep. finished_ is set before
              // served(), so by the time the load command sees its request served and returns,
              // finished() is already true.
              armed_file_ = request.name;
              kind_ = request.kind;
              std::this_thread::sleep_for(transfer);
              finished_ = true;
              session.download_requests.served(request.id);
          }) {}
    // stop_ is read only in the polling loop, so a thread that has taken a request still sleeps
    // through its transfer and calls served() before join returns.
    ~FakeMainThread() {
        stop_ = true;
        thread_.join();
    }
    bool finished() const { return finished_; }
    RequestKind kind() const { return kind_; }
    // Joining first makes the read of armed_file_ follow the thread's write. The empty thread put
    // in its place gives the destructor a joinable thread.
    std::string armed_file() {
        stop_ = true;
        thread_.join();
        thread_ = std::thread([] {});
        return armed_file_;
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::string armed_file_;
    // Starting from hot_key means kind() reports load only if the thread really took a load
    // request.
    RequestKind kind_ = RequestKind::hot_key;
    std::thread thread_;
};

// Every load word sends its own command word with "\r" and asks for a request of kind load. Only
// the first file name is used, so "a.bin b.bin" arms a.bin. finished() being true right after
// run() shows that the command blocks until the download is served.
TEST_F(SlashLoadPause, LoadCommandsArmSendAndWaitForTheDownload) {
    write("a.bin", "data");
    const struct {
        const char* line;
        const char* command;
    } table[] = {
        {"/load a.bin", "LOAD\r"},   {"/LOAD a.bin", "LOAD\r"},   {"/Load a.bin b.bin", "LOAD\r"},
        {"/loadr a.bin", "LOADR\r"}, {"/LoadB a.bin", "LOADB\r"}, {"/UPLOAD a.bin", "UPLOAD\r"},
    };
    for (const auto& row : table) {
        fake::clear_sent();
        FakeMainThread main_thread(session);
        run(row.line);
        EXPECT_TRUE(main_thread.finished()) << row.line << ": returned before the download ended";
        EXPECT_EQ(main_thread.kind(), RequestKind::load) << row.line;
        EXPECT_EQ(main_thread.armed_file(), "a.bin") << row.line;
        EXPECT_EQ(fake::sent(), Datagrams{row.command}) << row.line;
        EXPECT_FALSE(session.download_requests.busy());
    }
    EXPECT_EQ(fake::output(), "");
}

// A missing file, a file held open elsewhere and a directory all get the same "Can not find the
// file" line. None of them sends a command or arms a request.
TEST_F(SlashLoadPause, MissingOrHeldFileIsNotLoaded) {
    write("held.bin", "x");
    int held = plat_file_open_read("held.bin", true); // as a running script holds its file
    ASSERT_GE(held, 0);
    std::filesystem::create_directory("adir");
    const struct {
        const char* line;
        const char* output;
    } table[] = {
        {"/load missing.bin", "[Can not find the file:missing.bin]\n"},
        {"/loadr held.bin", "[Can not find the file:held.bin]\n"},
        {"/upload adir", "[Can not find the file:adir]\n"},
    };
    for (const auto& row : table) {
        fake::clear_output();
        run(row.line);
        EXPECT_EQ(fake::output(), row.output);
    }
    plat_file_close(held);
    EXPECT_TRUE(fake::sent().empty());
    EXPECT_FALSE(session.download_requests.busy()); // nothing asked for
}

// 119 characters is the longest name taken. At 120 the command refuses before sending anything or
// arming a request.
TEST_F(SlashLoadPause, NameOfMoreThan119CharactersIsRefused) {
    std::string fits(119, 'n'), too_long(120, 'n');
    write(fits, "x");
    write(too_long, "x");
    {
        // The block ends the helper thread before the second half, so nothing is left polling to
        // send a command for the refused name.
        FakeMainThread main_thread(session);
        run("/load " + fits);
        EXPECT_EQ(main_thread.armed_file(), fits);
    }
    fake::clear_sent();
    run("/load " + too_long);
    EXPECT_EQ(fake::output(), "[CMD Error: file name over 119 characters.]\n");
    EXPECT_TRUE(fake::sent().empty());
    EXPECT_FALSE(session.download_requests.busy());
}

// With no FakeMainThread, nobody calls send_due_command, so no command goes out and the wait runs
// into its 100 ms bound.
TEST_F(SlashLoadPause, WaitForAStartThatNeverComesEnds) {
    write("a.bin", "x");
    session.command_limits.load_request_wait_ms = 100;
    run("/load a.bin");
    EXPECT_EQ(fake::sent(), Datagrams{}); // no service loop here sent the command
    EXPECT_EQ(fake::output(), "[CMD Error: no download request from the controller.]\n");
    EXPECT_FALSE(session.download_requests.busy()); // taken back: a late '!' starts nothing
}

// The bound is 100 ms but the transfer takes 400 ms. Once the request has been taken, the command
// waits for served() however long that takes.
TEST_F(SlashLoadPause, TransferThatHasStartedIsWaitedForBeyondTheBound) {
    write("a.bin", "x");
    session.command_limits.load_request_wait_ms = 100;
    FakeMainThread main_thread(session, 400ms);
    run("/load a.bin");
    EXPECT_TRUE(main_thread.finished());
    EXPECT_EQ(fake::output(), "");
}

// The quitter waits until the request is armed and waiting, so request_quit lands during the
// load's wait rather than before it starts.
TEST_F(SlashLoadPause, QuitEndsTheWait) {
    write("a.bin", "x");
    std::thread quitter([this] {
        while (!session.download_requests.armed_waiting()) std::this_thread::sleep_for(1ms);
        request_quit(session.modes, session.download_requests);
    });
    run("/load a.bin");
    quitter.join();
    // The request stays: the service loop refuses it in words as it ends.
    EXPECT_TRUE(session.download_requests.armed_waiting());
    EXPECT_EQ(fake::output(), "");
}

// Keys end the wait for the controller's '!' at once, long before the
// bound: Esc withdraws the load, F12 the request at the head (here the load
// itself), Alt+X quits. Other keys typed meanwhile are kept for later.
TEST_F(SlashLoadPause, KeysEndTheWaitAtOnce) {
    write("a.bin", "x");
    const struct {
        const char* what;
        std::string keys;
        const char* output;
        bool quitting;
    } table[] = {
        {"Esc", "q\x1b", "{04}\n\r[Not sent: a.bin; withdrawn]\n\r{07}", false},
        {"F12", "q\x1b[24~", "{04}\n\r[Not sent: a.bin; withdrawn]\n\r{07}", false},
        {"Alt+X", "q\x1bx", "", true},
    };
    // Each row runs in a fresh process and Session, keeping the fixture's command limits by swap
    // but with a 60 s bound, so finishing under 10 s proves that the key ended the wait. Every key
    // string starts with 'q', which must still be there for read_key() afterwards. For Alt+X the
    // request stays busy, as in QuitEndsTheWait.
    for (auto& row : table) {
        fresh_process();
        Session fresh;
        std::swap(fresh.command_limits, session.command_limits);
        fresh.command_limits.load_request_wait_ms = 60000;
        // Keys stay open after the pushed bytes, so running out of keys does not end the wait the
        // way closed input ends an untimed pause.
        fake::set_keys_open(true);
        fake::push_keys(row.keys);
        auto start = std::chrono::steady_clock::now();
        TokenLine words;
        ASSERT_GT(token_count(words, "/load a.bin"), 0);
        run_slash_command(fresh, words.tokens());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << row.what;
        EXPECT_EQ(fake::output(), row.output) << row.what;
        EXPECT_EQ(fresh.modes.quit_requested.load(), row.quitting) << row.what;
        EXPECT_EQ(fresh.download_requests.busy(), row.quitting) << row.what;
        EXPECT_EQ(read_key(), 'q') << row.what;
    }
}

// An untimed pause consumes exactly one key: from "xy" the y is left. A lone Esc ends it without
// asking the script to stop, and an argument that is not a number still gives an untimed pause.
TEST_F(SlashLoadPause, UntimedPauseTakesOneKeyEscIncluded) {
    fake::set_keys_open(true);
    fake::push_keys("xy");
    run("/pause");
    EXPECT_EQ(read_key(), 'y'); // only the first key was taken

    fake::push_keys("\x1b"); // a lone Esc (Esc and a letter would be Alt+letter)
    run("/pause");
    EXPECT_FALSE(session.script_state.script_stop_requested);
    fake::push_keys("z");
    run("/pause abc"); // no number: untimed
    // With input open and no key waiting, read_key() returns 0, so this shows that the pause took
    // the z.
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(fake::output(), "");
}

// Input was never opened here, so the pause must see the end of input and return instead of
// waiting for a key.
TEST_F(SlashLoadPause, UntimedPauseEndsWhenTheInputHasEnded) {
    run("/pause 0"); // no keys, input closed: must not wait forever
    EXPECT_FALSE(session.script_state.script_stop_requested);
}

// A timed pause reads and throws away keys typed during it. An Esc among them ends the pause early
// and sets script_stop_requested, unlike Esc in an untimed pause.
TEST_F(SlashLoadPause, TimedPauseDropsKeysAndEscStops) {
    fake::set_keys_open(true);
    fake::push_keys("ab");
    run("/pause 100");
    EXPECT_FALSE(session.script_state.script_stop_requested);
    EXPECT_EQ(read_key(), 0); // the keys were read and dropped

    fake::push_keys("q\x1b");
    auto start = std::chrono::steady_clock::now();
    run("/pause 20000");
    EXPECT_TRUE(session.script_state.script_stop_requested);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "Esc did not end the pause";
    EXPECT_EQ(fake::output(), "");
}

} // namespace
