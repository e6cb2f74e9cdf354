// The received-data handlers: colours, erasing backspaces, NUL bytes, the
// download trigger and the untrusted senders' ESC bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/receive.h"
#include "core/session.h"
#include "fake_platform.h"
#include "fresh_process.h"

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

class Receive : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override { fresh_process(); }
    Session session;
    static inline unsigned char datagram[RX_CAPACITY];
    static int put(const std::string& bytes) {
        std::memcpy(datagram, bytes.data(), bytes.size());
        return static_cast<int>(bytes.size());
    }
};

TEST_P(Receive, Shows) {
    const Case& c = GetParam();
    int length = put(c.bytes);
    switch (c.source) {
    case Source::LINK:
        // A download is awaited: the loop says so for the whole datagram.
        if (c.download_awaited)
            on_link_data(session, datagram, length, true);
        else
            on_link_data(session, datagram, length);
        break;
    case Source::PORT23: on_port23_data(session, datagram, length); break;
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

} // namespace
