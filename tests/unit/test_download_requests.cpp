// The queue of download requests between the key thread and the service
// loop: the order of service, which request a '!' may answer, when each
// request's command goes out, the bound of a load command's wait, the full
// queue and the lines of refused requests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/download_requests.h"
#include "core/session.h"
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

    // Serves the head as the loop does after a '!' (or for Alt+E): takes it,
    // says it was served, and lets the next command go.
    uint32_t serve_head() {
        DownloadRequest r;
        uint32_t id = q.answerable();
        bool taken = id != 0 ? q.take_head(id, &r) : q.take_typed(&r);
        if (!taken) return 0;
        q.served(r.id);
        send_due_command(session);
        return r.id;
    }
};

// Requests of every kind, asked one after the other, are served one at a
// time in the order asked; each armed one's command goes out only when it
// is its turn, and a '!' can answer only a head whose command went out.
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
    for (auto& row : table) ids.push_back(ask_download(session, row.request));
    // Only the first command went out: the controller is asked for one
    // file at a time.
    EXPECT_EQ(fake::sent(), Datagrams{"LOAD\r"});
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(fake::sent(), table[i].sent_when_its_turn) << i;
        bool armed = is_armed(table[i].request.kind);
        EXPECT_EQ(q.answerable(), armed ? ids[i] : 0u) << i;
        EXPECT_EQ(q.typed_at_head(), !armed) << i;
        fake::clear_sent();
        EXPECT_EQ(serve_head(), ids[i]) << i;
    }
    EXPECT_FALSE(q.busy());
    EXPECT_EQ(fake::sent(), Datagrams{});
}

// While a transfer runs, nothing can be answered and no command goes out;
// a request asked for meanwhile (a second F9, the next of a series) waits
// for the end, so a second '!' of the datagram that started the transfer
// finds nothing to answer.
TEST_F(DownloadRequestsTest, NothingIsAnsweredOrAskedWhileATransferRuns) {
    uint32_t first = ask_download(session, make(RequestKind::hot_key, "LOAD\r"));
    DownloadRequest r;
    ASSERT_TRUE(q.take_head(q.answerable(), &r));
    EXPECT_EQ(r.id, first);
    fake::clear_sent();
    uint32_t second = ask_download(session, make(RequestKind::hot_key, "LOAD\r"));
    EXPECT_EQ(fake::sent(), Datagrams{});
    EXPECT_EQ(q.answerable(), 0u);
    EXPECT_FALSE(q.take_head(second, &r)); // its command has not gone out
    q.served(first);
    send_due_command(session);
    EXPECT_EQ(fake::sent(), Datagrams{"LOAD\r"});
    EXPECT_EQ(q.answerable(), second);
}

// The head alone is taken, and only by its own id.
TEST_F(DownloadRequestsTest, TakingIsForTheHeadOnly) {
    const struct {
        const char* what;
        std::vector<DownloadRequest> queue;
        int take_index; // the request whose id is offered
        bool taken;
    } table[] = {
        {"the head", {make(RequestKind::hot_key, "LOAD\r")}, 0, true},
        {"a later request",
         {make(RequestKind::hot_key, "LOAD\r"), make(RequestKind::hot_key, "LOAD\r")},
         1,
         false},
        {"Alt+E at the head (no '!' answers it)", {make(RequestKind::typed_name)}, 0, true},
    };
    for (auto& row : table) {
        fresh_process();
        Session fresh;
        std::vector<uint32_t> ids;
        for (auto& r : row.queue) ids.push_back(ask_download(fresh, r));
        DownloadRequest r;
        EXPECT_EQ(fresh.download_requests.take_head(ids[row.take_index], &r), row.taken)
            << row.what;
    }
}

TEST_F(DownloadRequestsTest, AFullQueueRefusesInWords) {
    for (int i = 0; i < DownloadRequests::CAPACITY; ++i)
        ASSERT_NE(ask_download(session, make(RequestKind::typed_name, "", "E.BIN")), 0u) << i;
    EXPECT_EQ(fake::output(), "");
    EXPECT_EQ(ask_download(session, make(RequestKind::hot_key, "LOAD\r")), 0u);
    EXPECT_EQ(fake::output(),
              "{04}\n\r[Download not asked for: 16 requests are waiting already]\n\r{07}");
    EXPECT_EQ(fake::sent(), Datagrams{});
}

// What a refused request's line says, by kind and by whether its command
// went out.
TEST_F(DownloadRequestsTest, LinesOfRefusedRequests) {
    const struct {
        DownloadRequest request;
        bool sent;
        const char* line;
    } table[] = {
        {make(RequestKind::hot_key, "LOAD\r"), true,
         "\n\r[Not sent: the program file; the controller did not ask for it]\n\r"},
        {make(RequestKind::hot_key, "LOAD\r"), false,
         "\n\r[Not sent: the program file; the program ended first]\n\r"},
        {make(RequestKind::load, "LOAD\r", "L1.BIN"), true,
         "\n\r[Not sent: L1.BIN; the controller did not ask for it]\n\r"},
        {make(RequestKind::typed_name, "", "E1.BIN"), false,
         "\n\r[Not sent: E1.BIN; the program ended first]\n\r"},
        {make(RequestKind::typed_name), false,
         "\n\r[Not sent: the file of Alt+E; the program ended first]\n\r"},
    };
    for (auto& row : table) {
        DownloadRequest r = row.request;
        r.command_sent = row.sent;
        char line[200];
        describe_unserved(r, line, sizeof line);
        EXPECT_EQ(std::string(line), row.line);
    }
    DownloadRequest series = make(RequestKind::series, "LOAD\r");
    series.series_index = 2;
    series.command_sent = true;
    char line[200];
    describe_unserved(series, line, sizeof line);
    EXPECT_EQ(std::string(line),
              "\n\r[Not sent: file 2 of the series; the controller did not ask for it]\n\r");
}

// A load command's wait: served, taken back when the '!' does not come in
// time after its command went out (also when it waited behind another
// request first), or ended by the quit.
TEST_F(DownloadRequestsTest, LoadCommandsWait) {
    // Served: the "loop" takes and serves it after a while.
    uint32_t id = ask_download(session, make(RequestKind::load, "LOAD\r", "L1.BIN"));
    std::thread loop([&] {
        std::this_thread::sleep_for(50ms);
        DownloadRequest r;
        ASSERT_TRUE(q.take_head(id, &r));
        std::this_thread::sleep_for(150ms); // the transfer, longer than the bound
        q.served(r.id);
    });
    EXPECT_EQ(q.wait_for_load(id, 100), LoadWaitEnd::served);
    loop.join();

    // Behind a request of Alt+E that takes longer than the bound: the bound
    // counts from its own command.
    fake::clear_sent();
    uint32_t typed = ask_download(session, make(RequestKind::typed_name, "", "E1.BIN"));
    id = ask_download(session, make(RequestKind::load, "LOAD\r", "L2.BIN"));
    std::thread typed_loop([&] {
        DownloadRequest r;
        ASSERT_TRUE(q.take_typed(&r));
        std::this_thread::sleep_for(200ms);
        q.served(typed);
        send_due_command(session);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(q.wait_for_load(id, 100), LoadWaitEnd::withdrawn);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    typed_loop.join();
    EXPECT_EQ(fake::sent(), Datagrams{"LOAD\r"});
    EXPECT_FALSE(q.busy()); // taken back: a late '!' answers nothing
    EXPECT_EQ(q.answerable(), 0u);

    // The next request's command goes when a load is taken back.
    fake::clear_sent();
    id = ask_download(session, make(RequestKind::load, "LOAD\r", "L3.BIN"));
    ask_download(session, make(RequestKind::hot_key, "LOADR\r"));
    EXPECT_EQ(q.wait_for_load(id, 20), LoadWaitEnd::withdrawn);
    EXPECT_EQ(fake::sent(), Datagrams{"LOAD\r"}); // the caller sends the next one
    send_due_command(session);
    EXPECT_EQ(fake::sent(), (Datagrams{"LOAD\r", "LOADR\r"}));

    // The quit ends the wait; the request stays for the loop's last word.
    Session quitting;
    DownloadRequests& fresh = quitting.download_requests;
    id = ask_download(quitting, make(RequestKind::load, "LOAD\r", "L4.BIN"));
    std::thread quitter([&] {
        std::this_thread::sleep_for(30ms);
        request_quit(quitting);
    });
    EXPECT_EQ(fresh.wait_for_load(id, 60000), LoadWaitEnd::quitting);
    quitter.join();
    DownloadRequest left;
    EXPECT_TRUE(fresh.take_any(&left));
    EXPECT_EQ(left.id, id);
}

// An armed hot key waits ANSWER_WAIT_MS for its '!' once its command went
// out; a load command is never taken as overdue (it takes itself back).
TEST_F(DownloadRequestsTest, OverdueIsCountedFromTheCommand) {
    ask_download(session, make(RequestKind::typed_name, "", "E1.BIN"));
    ask_download(session, make(RequestKind::hot_key, "LOAD\r"));
    EXPECT_EQ(q.ms_until_overdue(), -1); // its command has not gone out
    serve_head();
    int left = q.ms_until_overdue();
    EXPECT_GT(left, DownloadRequests::ANSWER_WAIT_MS - 1000);
    EXPECT_LE(left, DownloadRequests::ANSWER_WAIT_MS + 1);
    DownloadRequest r;
    EXPECT_FALSE(q.take_overdue(&r));

    Session later;
    ask_download(later, make(RequestKind::load, "LOAD\r", "L1.BIN"));
    EXPECT_EQ(later.download_requests.ms_until_overdue(), -1);
}

} // namespace
