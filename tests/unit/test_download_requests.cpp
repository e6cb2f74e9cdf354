// The queue of download requests between the key thread and the service
// loop: the order of service, which request a '!' may answer (take_answered,
// the loop's one rule), when each request's command goes out, a hot key
// asked again, the series' place, the quit, the bound of a load command's
// wait, an unattended run's bound, the full queue and the lines of refused
// requests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "core/download_requests.h"
#include "core/quit_request.h"
#include "fake_platform.h"
#include "fresh_process.h"

namespace {

using namespace std::chrono_literals;
using Datagrams = std::vector<std::string>;

DownloadRequest make(RequestKind kind, const char* command = "", const char* name = "") {
    DownloadRequest r;
    r.kind = kind;
    std::snprintf(r.command, sizeof r.command, "%s", command);
    std::snprintf(r.name, sizeof r.name, "%s", name);
    return r;
}

class DownloadRequestsTest : public ::testing::Test {
  protected:
    void SetUp() override { fresh_process(); }
    Session session;
    DownloadRequests& q = session.download_requests;

    // When the head's command first went out (the epoch when none).
    RequestClock::time_point sent_at() {
        DownloadRequest head;
        return q.unanswered_head(&head) ? head.sent_at : RequestClock::time_point{};
    }
    // A datagram that came just after the head's command.
    RequestClock::time_point after_command() { return sent_at() + 1ms; }

    // Serves the head as the loop does after a '!' (or for Alt+E): takes it,
    // says it was served, and sends the next command.
    uint32_t serve_head() {
        DownloadRequest r;
        bool taken = q.take_answered(after_command(), &r) || q.take_typed_name(&r);
        if (!taken) return 0;
        q.served(r.id);
        send_due_command(session.download_requests, session.link, session.run_state, session.modes);
        return r.id;
    }
};

// Requests of every kind, asked one after the other, are served one at a
// time in the order asked; each armed one's command goes out only when it
// is its turn (the service loop sends it), and a '!' can answer only a head
// whose command went out.
TEST_F(DownloadRequestsTest, ServedOneAtATimeInTheOrderAsked) {
    const struct {
        DownloadRequest request;
        Datagrams sent_when_its_turn; // the command, or nothing for Alt+E
    } table[] = {
        {make(RequestKind::hot_key, "LOAD\r"), {"LOAD\r"}},
        {make(RequestKind::typed_name, "", "E1.BIN"), {}},
        {make(RequestKind::load, "LOADR\r", "L1.BIN"), {"LOADR\r"}},
        {make(RequestKind::series, "LOAD\r"), {"LOAD\r"}},
        {make(RequestKind::typed_name, "", "E2.BIN"), {}},
        {make(RequestKind::load, "UPLOAD\r", "L2.BIN"), {"UPLOAD\r"}},
    };
    std::vector<uint32_t> ids;
    for (auto& row : table)
        ids.push_back(
            ask_download(session.download_requests, session.run_state, session.modes, row.request));
    // The key thread sends nothing itself.
    EXPECT_EQ(fake::sent(), Datagrams{});
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(fake::sent(), table[i].sent_when_its_turn) << i;
        bool armed = waits_for_trigger(table[i].request.kind);
        EXPECT_EQ(q.awaits(after_command()), armed) << i;
        EXPECT_EQ(q.typed_name_at_head(), !armed) << i;
        fake::clear_sent();
        EXPECT_EQ(serve_head(), ids[i]) << i;
    }
    EXPECT_FALSE(q.busy());
    EXPECT_EQ(fake::sent(), Datagrams{});
}

// The loop's one rule for a '!': it answers the head only when the head's
// command went out before the datagram holding it arrived, and no transfer
// runs.
TEST_F(DownloadRequestsTest, ATriggerAnswersOnlyACommandSentBeforeItCame) {
    const struct {
        const char* what;
        bool send;              // the head's command went out
        int arrived_vs_sent_ms; // when the datagram came, from the command
        bool answers;
    } table[] = {
        {"command not sent yet", false, 0, false},
        {"datagram came before the command", true, -1, false},
        {"datagram came with the command", true, 0, false},
        {"datagram came after the command", true, 1, true},
    };
    for (auto& row : table) {
        fresh_process();
        Session fresh;
        DownloadRequests& requests = fresh.download_requests;
        ask_download(fresh.download_requests, fresh.run_state, fresh.modes,
                     make(RequestKind::hot_key, "LOAD\r"));
        auto before = RequestClock::now();
        if (row.send)
            send_due_command(fresh.download_requests, fresh.link, fresh.run_state, fresh.modes);
        DownloadRequest head;
        ASSERT_TRUE(requests.unanswered_head(&head)) << row.what;
        auto sent = row.send ? head.sent_at : before;
        auto arrived = sent + std::chrono::milliseconds(row.arrived_vs_sent_ms);
        EXPECT_EQ(requests.awaits(arrived), row.answers) << row.what;
        DownloadRequest taken;
        EXPECT_EQ(requests.take_answered(arrived, &taken), row.answers) << row.what;
        EXPECT_EQ(requests.busy(), true) << row.what; // in the queue, or being served
    }
}

// While a transfer runs, nothing can be answered and no command goes out;
// a request asked for meanwhile (a second F9) waits for the end, so a
// second '!' of the datagram that started the transfer finds nothing to
// answer.
TEST_F(DownloadRequestsTest, NothingIsAnsweredOrAskedWhileATransferRuns) {
    uint32_t first = ask_download(session.download_requests, session.run_state, session.modes,
                                  make(RequestKind::hot_key, "LOAD\r"));
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    DownloadRequest r;
    ASSERT_TRUE(q.take_answered(after_command(), &r));
    EXPECT_EQ(r.id, first);
    fake::clear_sent();
    uint32_t second = ask_download(session.download_requests, session.run_state, session.modes,
                                   make(RequestKind::hot_key, "LOAD\r"));
    EXPECT_NE(second, first);
    EXPECT_FALSE(q.command_due());
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    EXPECT_EQ(fake::sent(), Datagrams{});
    EXPECT_FALSE(q.take_answered(RequestClock::now() + 1h, &r));
    q.served(first);
    EXPECT_TRUE(q.command_due());
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    EXPECT_EQ(fake::sent(), Datagrams{"LOAD\r"});
    EXPECT_TRUE(q.take_answered(after_command(), &r));
    EXPECT_EQ(r.id, second);
}

// The same hot key pressed while its request is the unanswered head sends
// its command again (one request, one transfer); a '!' that came after the
// first send still answers it. Another request waits behind it, with a line
// saying what for and which key withdraws that one.
TEST_F(DownloadRequestsTest, AHotKeyAskedAgainIsSentAgainNotQueued) {
    uint32_t id = ask_download(session.download_requests, session.run_state, session.modes,
                               make(RequestKind::hot_key, "LOAD\r"));
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    auto first_sent = sent_at();
    EXPECT_EQ(ask_download(session.download_requests, session.run_state, session.modes,
                           make(RequestKind::hot_key, "LOAD\r")),
              id);
    EXPECT_TRUE(q.command_due());
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    EXPECT_EQ(fake::sent(), (Datagrams{"LOAD\r", "LOAD\r"}));
    EXPECT_EQ(sent_at(), first_sent);
    EXPECT_EQ(fake::output(), "[asked again]");

    // F10 is another request: it waits, and says so.
    fake::clear_output();
    uint32_t other = ask_download(session.download_requests, session.run_state, session.modes,
                                  make(RequestKind::hot_key, "LOADR\r"));
    EXPECT_NE(other, id);
    EXPECT_EQ(fake::output(), "{02}\n\r[Waiting: the program file goes once the controller has "
                              "asked for the program file; F12 withdraws that request]\n\r{07}");
    DownloadRequest r;
    ASSERT_TRUE(q.take_answered(first_sent + 1ms, &r));
    EXPECT_EQ(r.id, id);
    q.served(id);
    EXPECT_FALSE(q.take_answered(RequestClock::now() + 1h, &r)); // F10's command is not out

    // F12: the head is withdrawn, the next one's command is due.
    ASSERT_TRUE(q.withdraw_head(&r));
    EXPECT_EQ(r.id, other);
    EXPECT_FALSE(q.busy());
}

// A series keeps its place: the next file of the series goes to the front,
// before the requests asked while the series ran.
TEST_F(DownloadRequestsTest, TheNextFileOfASeriesComesFirst) {
    DownloadRequest series = make(RequestKind::series, "LOAD\r");
    ask_download(session.download_requests, session.run_state, session.modes, series);
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    DownloadRequest r;
    ASSERT_TRUE(q.take_answered(after_command(), &r));
    uint32_t f8 = ask_download(session.download_requests, session.run_state, session.modes,
                               make(RequestKind::hot_key, "LOAD\r"));
    series.series_index = 1;
    uint32_t next = 0;
    ASSERT_TRUE(q.push_front(series, &next)); // done while the file is served
    q.served(r.id);
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    ASSERT_TRUE(q.take_answered(after_command(), &r));
    EXPECT_EQ(r.id, next);
    EXPECT_EQ(r.series_index, 1);
    q.served(r.id);
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    ASSERT_TRUE(q.take_answered(after_command(), &r));
    EXPECT_EQ(r.id, f8);
}

// Once the program is quitting nothing more is asked for, no command goes
// out and no '!' starts a transfer; the refusal says the program ended.
TEST_F(DownloadRequestsTest, NothingLeavesOnceQuitting) {
    ask_download(session.download_requests, session.run_state, session.modes,
                 make(RequestKind::typed_name, "", "E1.BIN"));
    ask_download(session.download_requests, session.run_state, session.modes,
                 make(RequestKind::hot_key, "LOADR\r"));
    request_quit(session.modes, session.download_requests);
    DownloadRequest r;
    EXPECT_FALSE(q.command_due());
    EXPECT_TRUE(q.take_typed_name(&r)); // a transfer asked before still runs
    q.served(r.id);
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    EXPECT_EQ(fake::sent(), Datagrams{});
    EXPECT_FALSE(q.take_answered(RequestClock::now() + 1h, &r));
    uint32_t next = 0;
    EXPECT_FALSE(q.push_front(make(RequestKind::series, "LOAD\r"), &next));
    fake::clear_output();
    EXPECT_EQ(ask_download(session.download_requests, session.run_state, session.modes,
                           make(RequestKind::load, "LOAD\r", "L1.BIN")),
              0u);
    EXPECT_EQ(fake::output(), "{04}\n\r[Not sent: L1.BIN; the program ended first]\n\r{07}");
}

TEST_F(DownloadRequestsTest, AFullQueueRefusesInWords) {
    for (int i = 0; i < DownloadRequests::CAPACITY; ++i)
        ASSERT_NE(ask_download(session.download_requests, session.run_state, session.modes,
                               make(RequestKind::typed_name, "", "E.BIN")),
                  0u)
            << i;
    EXPECT_EQ(fake::output(), "");
    EXPECT_EQ(ask_download(session.download_requests, session.run_state, session.modes,
                           make(RequestKind::hot_key, "LOAD\r")),
              0u);
    EXPECT_EQ(fake::output(),
              "{04}\n\r[Download not asked for: 16 requests are waiting already]\n\r{07}");
    EXPECT_EQ(fake::sent(), Datagrams{});
}

// What a refused request's line says, by kind and why.
TEST_F(DownloadRequestsTest, LinesOfRefusedRequests) {
    DownloadRequest series = make(RequestKind::series, "LOAD\r");
    series.series_index = 2;
    const struct {
        DownloadRequest request;
        NotSentWhy why;
        const char* line;
    } table[] = {
        {make(RequestKind::hot_key, "LOAD\r"), NotSentWhy::not_asked,
         "\n\r[Not sent: the program file; the controller did not ask for it]\n\r"},
        {make(RequestKind::hot_key, "LOAD\r"), NotSentWhy::program_ended,
         "\n\r[Not sent: the program file; the program ended first]\n\r"},
        {make(RequestKind::load, "LOAD\r", "L1.BIN"), NotSentWhy::withdrawn,
         "\n\r[Not sent: L1.BIN; withdrawn]\n\r"},
        {make(RequestKind::typed_name, "", "E1.BIN"), NotSentWhy::program_ended,
         "\n\r[Not sent: E1.BIN; the program ended first]\n\r"},
        {make(RequestKind::typed_name), NotSentWhy::program_ended,
         "\n\r[Not sent: the file of Alt+E; the program ended first]\n\r"},
        {series, NotSentWhy::not_asked,
         "\n\r[Not sent: file 2 of the series; the controller did not ask for it]\n\r"},
    };
    for (auto& row : table) {
        char line[200];
        describe_unserved(row.request, row.why, line, sizeof line);
        EXPECT_EQ(std::string(line), row.line);
    }
}

// A load command's wait: served (also beyond the bound, once taken), taken
// back when the bound, counted from its asking, passes (also while it waits
// behind a request the controller has not asked for), given back to the
// caller after each slice, or ended by the quit unless its transfer runs.
TEST_F(DownloadRequestsTest, LoadCommandsWait) {
    uint32_t id = ask_download(session.download_requests, session.run_state, session.modes,
                               make(RequestKind::load, "LOAD\r", "L1.BIN"));
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    std::thread loop([&] {
        std::this_thread::sleep_for(50ms);
        DownloadRequest r;
        ASSERT_TRUE(q.take_answered(RequestClock::now(), &r));
        std::this_thread::sleep_for(150ms); // the transfer, longer than the bound
        q.served(r.id);
    });
    LoadWaitEnd end;
    while ((end = q.wait_for_load(id, 100, 20)) == LoadWaitEnd::waiting) {
    }
    EXPECT_EQ(end, LoadWaitEnd::served);
    loop.join();

    // Behind a hot key the controller never asks for: the bound counts from
    // the load's asking, not from a command that never goes out.
    fake::clear_sent();
    ask_download(session.download_requests, session.run_state, session.modes,
                 make(RequestKind::hot_key, "LOAD\r"));
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    id = ask_download(session.download_requests, session.run_state, session.modes,
                      make(RequestKind::load, "LOAD\r", "L2.BIN"));
    auto start = std::chrono::steady_clock::now();
    while ((end = q.wait_for_load(id, 100, 20)) == LoadWaitEnd::waiting) {
    }
    EXPECT_EQ(end, LoadWaitEnd::withdrawn);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 90ms);
    EXPECT_LT(took, 5000ms);
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    EXPECT_EQ(fake::sent(), Datagrams{"LOAD\r"}); // the load's command never went out
    DownloadRequest r;
    ASSERT_TRUE(q.withdraw_head(&r));
    EXPECT_FALSE(q.busy());

    // The quit ends the wait at once; the request stays for the loop's last
    // word.
    Session quitting;
    DownloadRequests& fresh = quitting.download_requests;
    id = ask_download(quitting.download_requests, quitting.run_state, quitting.modes,
                      make(RequestKind::load, "LOAD\r", "L4.BIN"));
    std::thread quitter([&] {
        std::this_thread::sleep_for(30ms);
        request_quit(quitting.modes, quitting.download_requests);
    });
    while ((end = fresh.wait_for_load(id, 60000, 20)) == LoadWaitEnd::waiting) {
    }
    EXPECT_EQ(end, LoadWaitEnd::quitting);
    quitter.join();
    DownloadRequest left;
    EXPECT_TRUE(fresh.take_any(&left));
    EXPECT_EQ(left.id, id);

    // A quit during the load's own transfer: the wait goes on to the
    // transfer's end, over more than one slice, so that nothing the script
    // sends next comes between the transfer's packets.
    Session ending;
    DownloadRequests& last = ending.download_requests;
    id = ask_download(ending.download_requests, ending.run_state, ending.modes,
                      make(RequestKind::load, "LOAD\r", "L5.BIN"));
    send_due_command(ending.download_requests, ending.link, ending.run_state, ending.modes);
    ASSERT_TRUE(last.take_answered(RequestClock::now(), &r));
    std::thread transfer([&] {
        request_quit(ending.modes, ending.download_requests);
        std::this_thread::sleep_for(100ms); // the transfer, longer than a slice
        last.served(r.id);
    });
    while ((end = last.wait_for_load(id, 60000, 20)) == LoadWaitEnd::waiting) {
    }
    EXPECT_EQ(end, LoadWaitEnd::served);
    transfer.join();
}

// An unattended run's bound counts from the asking, for every armed request
// but a load command (which keeps its own).
TEST_F(DownloadRequestsTest, OverdueIsCountedFromTheAsking) {
    ask_download(session.download_requests, session.run_state, session.modes,
                 make(RequestKind::typed_name, "", "E1.BIN"));
    ask_download(session.download_requests, session.run_state, session.modes,
                 make(RequestKind::hot_key, "LOAD\r"));
    ask_download(session.download_requests, session.run_state, session.modes,
                 make(RequestKind::load, "LOAD\r", "L1.BIN"));
    int left = q.ms_until_overdue(10000);
    EXPECT_GT(left, 9000);
    EXPECT_LE(left, 10001);
    DownloadRequest r;
    EXPECT_FALSE(q.take_overdue(10000, &r));
    ASSERT_TRUE(q.take_overdue(0, &r));
    EXPECT_EQ(r.kind, RequestKind::hot_key);
    EXPECT_FALSE(q.take_overdue(0, &r));
    EXPECT_EQ(q.ms_until_overdue(0), -1);
}

} // namespace
