// One exchange of the download protocol against scripted controller replies.
#include <cerrno>
#include <string>

#include "core/link.h"
#include "download/exchange.h"
#include "download/packet.h"
#include "session_calls.h"
#include "test_download_support.h"

using namespace dltest;

namespace {

class Exchange : public Fixture {};

// Each row queues replies, runs one exchange and checks the result, the sends and the console.
// Only a reply's first byte counts, and a packet goes out at most three times: in the three-NAK
// row the queued ACK is never read.
TEST_F(Exchange, ExchangeTable) {
    const struct {
        const char* what;
        std::vector<std::string> replies;
        int result;
        size_t sends;
        std::string output;
    } table[] = {
        {"ACK", {ACK_REPLY}, 0, 1, ""},
        {"first byte of a longer reply", {"\x06junk"}, 0, 1, ""},
        {"NAK, NAK, ACK", {NAK_REPLY, NAK_REPLY, ACK_REPLY}, 0, 3, ""},
        {"NAK, ACK", {NAK_REPLY, ACK_REPLY}, 0, 2, ""},
        {"three NAKs", {NAK_REPLY, NAK_REPLY, NAK_REPLY, ACK_REPLY}, -1, 3, ""},
        {"other byte", {"A"}, -1, 1, ""},
        {"NAK then other byte", {NAK_REPLY, "\x18"}, -1, 2, ""},
        {"empty datagram", {""}, -1, 1, ""},
        {"no reply", {}, -1, 1, "{04}No reply from the controller\n{07}"},
        {"NAK then no reply", {NAK_REPLY}, -1, 2, "{04}No reply from the controller\n{07}"},
        // The code printed is the system's number for "message too long" (the
        // fake's EMSGSIZE: 90 on Linux, another number elsewhere).
        {"receive failure",
         {std::string(3000, 'x')},
         -1,
         1,
         "{04}recv() failed: " + std::to_string(EMSGSIZE) + "\n{07}"},
    };
    // Filled with the bytes 0 to PACKET_SIZE-1, so that every send can be compared with exactly
    // these bytes.
    DownloadPacket& sent_packet = session.download.download_packet;
    for (int i = 0; i < PACKET_SIZE; ++i) sent_packet.bytes[i] = static_cast<uint8_t>(i);
    const std::string packet(reinterpret_cast<const char*>(sent_packet.bytes), PACKET_SIZE);
    for (auto& row : table) {
        // Reset before each row, so that the sends, replies and output checked belong to that row
        // alone.
        fake::reset();
        for (auto& r : row.replies) fake::push_reply(r);
        EXPECT_EQ(exchange_packet(session, session.download.download_packet), row.result)
            << row.what;
        auto sent = fake::sent();
        EXPECT_EQ(sent.size(), row.sends) << row.what;
        for (auto& s : sent) EXPECT_EQ(s, packet) << row.what;
        EXPECT_EQ(fake::output(), row.output) << row.what;
        EXPECT_EQ(take_link_drop(session.link), row.replies.size() == 1 && row.replies[0].empty())
            << row.what << ": only the empty datagram is a dropped link";
    }
}

// A send failing with code 111 is reported, yet the exchange still reads the queued ACK and
// returns 0. No replies being left shows that the reply was read.
TEST_F(Exchange, FailedSendStillWaitsForTheReply) {
    fake::fail_sends(111);
    fake::push_reply(ACK_REPLY);
    EXPECT_EQ(exchange_packet(session, session.download.download_packet), 0);
    EXPECT_EQ(fake::replies_left(), 0);
    EXPECT_NE(fake::output().find("send() failed"), std::string::npos);
}

} // namespace
