// The received-data handlers: colours, erasing backspaces, NUL bytes, the
// download trigger and the untrusted senders' ESC bytes; and the datagrams
// that wait on the link taken together: shown in order with as few writes
// and colour changes as their text allows, each logged whole, a '!' among
// them served where it is, a failed receive handled after the ones before it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "app/session.h"
#include "core/console.h"
#include "core/download_requests.h"
#include "core/link.h"
#include "core/log_file.h"
#include "core/receive.h"
#include "core/text.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "receive_fixture.h"
#include "scratch_dir.h"
#include "session_calls.h"

namespace {

// Which handler a datagram goes to: the controller's link, the port-23
// socket or the reply socket (with its sender's address).
enum class Source { LINK, PORT23, REPLY };

struct Case {
    const char* name;
    Source source;
    std::string bytes;
    std::string output; // the console transcript: {0B} a colour
    unsigned char sender[4] = {0, 0, 0, 0};
    bool download_awaited = false;
};

const Case cases[] = {
    {"LinkDataInCyanWithErasingBackspace", Source::LINK, "AB\bC", "{03}AB\b \bC{07}"},
    {"LoneBackspaceErases", Source::LINK, "\b", "{03}\b \b{07}"},
    {"NulBytesWrittenWhenNoDownloadAwaited", Source::LINK, std::string("a\0b", 3),
     std::string("{03}a\0b{07}", 11)},
    {"NulBytesSkippedAndNoColourWhileDownloadAwaited",
     Source::LINK,
     std::string("a\0b\0", 4),
     "ab",
     {},
     true},
    {"FormatCharactersAreText", Source::LINK, "%s%n", "{03}%s%n{07}"},
    {"LinkDataKeepsControllerEscapes", Source::LINK, "\x1b[1m", "{03}\x1b[1m{07}"},
    {"Port23DataInDarkYellowWithEscShownAsText", Source::PORT23, "x\x1b[2J\bz",
     "{06}x^[[2J\b \bz{07}"},
    {"ReplyDatagramShowsSender",
     Source::REPLY,
     "abc%",
     "{0A}\nReceive From:10.1.2.3\n{02}abc%{07}",
     {10, 1, 2, 3}},
    {"ReplyDatagramStopsAtFirstNul", Source::REPLY, std::string("\0abc", 4),
     "{0A}\nReceive From:0.0.0.0\n{02}{07}"},
    {"ReplyDatagramEscShownAsText", Source::REPLY, "a\x1b]0;x\x07",
     "{0A}\nReceive From:0.0.0.0\n{02}a^[]0;x^G{07}"},
};

class Receive : public ReceiveFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(Receive, Shows) {
    const Case& c = GetParam();
    int length = put(c.bytes);
    switch (c.source) {
    case Source::LINK:
        // A download is awaited: the loop says so for the whole datagram.
        if (c.download_awaited)
            on_link_data(session.log_state, session.run_state, datagram, length, true);
        else
            on_link_data(session.log_state, session.run_state, datagram, length);
        break;
    case Source::PORT23:
        on_port23_data(session.log_state, session.run_state, datagram, length);
        break;
    case Source::REPLY: {
        uint32_t sender;
        std::memcpy(&sender, c.sender, sizeof sender);
        on_reply_datagram(datagram, length, sender);
        break;
    }
    }
    EXPECT_EQ(fake::output(), c.output);
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Datagrams, Receive, ::testing::ValuesIn(cases), case_name);

// ------------------------------------------------ datagrams taken together

// What the service loop calls up to: the transfer, here only noted with
// what the screen held when it began.
struct NotingHost final : LinkHost {
    ControllerAddress controller_address() override { return {"127.0.0.1", 23}; }
    void serve_request(const DownloadRequest&) override {
        at_transfer = fake::output();
        con_text("[transfer]");
    }
    std::string at_transfer;
};

class WaitingDatagrams : public ReceiveFixture {
  protected:
    NotingHost host;
};

std::string read_file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Three datagrams waiting: one receive takes them all, the log holds each
// whole, and the screen gets their text in order, in cyan set once and put
// back once, with one write.
TEST_F(WaitingDatagrams, ShownInOneWriteWithTheColourSetOnce) {
    ScratchDir dir;
    session.log_state.log_enabled = true;
    ASSERT_EQ(log_open(session.log_state, "received.log"), 0);
    const std::string datagrams[] = {"one\r\n", std::string("tw\bo\0", 5), "\x1b[1mthree"};
    for (const std::string& d : datagrams) fake::push_reply(d);
    fake::clear_output();
    EXPECT_EQ(serve_waiting_link_datagrams(session, host), LinkServed::datagrams);
    EXPECT_EQ(fake::replies_left(), 0);
    EXPECT_EQ(fake::output(), std::string("{03}one\r\ntw\b \bo") + '\0' + "\x1b[1mthree{07}");
    EXPECT_EQ(fake::writes_made(), 1);
    log_close(session.log_state);
    EXPECT_EQ(read_file("received.log"), datagrams[0] + datagrams[1] + datagrams[2]);
    // Nothing waiting: nothing done, nothing written.
    fake::clear_output();
    EXPECT_EQ(serve_waiting_link_datagrams(session, host), LinkServed::nothing);
    EXPECT_EQ(fake::output(), "");
}

// More than a receive takes at once: the rest waits for the next one.
TEST_F(WaitingDatagrams, AtMostABatchAtATime) {
    for (int i = 0; i < RX_BATCH + 3; ++i) fake::push_reply("x");
    EXPECT_EQ(serve_waiting_link_datagrams(session, host), LinkServed::datagrams);
    EXPECT_EQ(fake::replies_left(), 3);
    EXPECT_EQ(fake::output(), "{03}" + std::string(RX_BATCH, 'x') + "{07}");
    EXPECT_EQ(serve_waiting_link_datagrams(session, host), LinkServed::datagrams);
    EXPECT_EQ(fake::replies_left(), 0);
}

// A '!' among them answers the armed request: what came before it is on
// the screen before the transfer starts, the rest of its datagram after it,
// plain; the datagram after that answers nothing and is the controller's
// text again, in cyan.
TEST_F(WaitingDatagrams, ATriggerAmongThemIsServedWhereItIs) {
    DownloadRequest request;
    request.kind = RequestKind::hot_key;
    copy_text(request.command, REQUEST_COMMAND_SIZE, "LOAD\r");
    ask_download(session.download_requests, session.run_state, session.modes, request);
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    fake::clear_output();
    for (const char* d : {"ready ", "go!tail", "after!"}) fake::push_reply(d);
    EXPECT_EQ(serve_waiting_link_datagrams(session, host), LinkServed::datagrams);
    EXPECT_EQ(host.at_transfer, "ready go!");
    EXPECT_EQ(fake::output(), "ready go![transfer]tail{03}after!{07}");
    EXPECT_EQ(fake::writes_made(), 3);
}

// A failed receive among them (a refused controller) is told after the
// datagrams before it, and ends the batch: what follows it waits.
TEST_F(WaitingDatagrams, AFailureIsHandledAfterTheDatagramsBeforeIt) {
    fake::push_reply("before");
#ifdef _WIN32
    fake::push_receive_error(10054); // WSAECONNRESET
#else
    fake::push_receive_error(ECONNREFUSED);
#endif
    fake::push_reply("later");
    EXPECT_EQ(serve_waiting_link_datagrams(session, host), LinkServed::datagrams);
    std::string out = fake::output();
    EXPECT_EQ(out.rfind("{03}before{07}", 0), 0u) << out;
    EXPECT_NE(out.find("cannot be reached"), std::string::npos) << out;
    EXPECT_EQ(fake::replies_left(), 1);
}

} // namespace
