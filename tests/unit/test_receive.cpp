// The received-data handlers: colours, erasing backspaces, NUL bytes, the
// download trigger and the untrusted senders' ESC bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/receive.h"
#include "core/term_state.h"
#include "fake_platform.h"
#include "fresh_state.h"

namespace {

class Receive : public ::testing::Test {
  protected:
    void SetUp() override { fresh_state(); }
    static int put(const std::string& bytes) {
        std::memcpy(rx_buffer, bytes.data(), bytes.size());
        return static_cast<int>(bytes.size());
    }
};

TEST_F(Receive, LinkDataInCyanWithErasingBackspace) {
    on_link_data(put("AB\bC"));
    EXPECT_EQ(fake::output(), "{03}AB\b \bC{07}");
}

TEST_F(Receive, LoneBackspaceErases) {
    on_link_data(put("\b"));
    EXPECT_EQ(fake::output(), "{03}\b \b{07}");
}

TEST_F(Receive, NulBytesWrittenWhenNoDownloadAwaited) {
    on_link_data(put(std::string("a\0b", 3)));
    EXPECT_EQ(fake::output(), std::string("{03}a\0b{07}", 11));
}

TEST_F(Receive, NulBytesSkippedAndNoColourWhileDownloadAwaited) {
    on_link_data(put(std::string("a\0b\0", 4)), [] {});
    EXPECT_EQ(fake::output(), "ab");
}

TEST_F(Receive, FormatCharactersAreText) {
    on_link_data(put("%s%n"));
    EXPECT_EQ(fake::output(), "{03}%s%n{07}");
}

TEST_F(Receive, Port23DataInDarkYellowWithEscShownAsText) {
    on_port23_data(put("x\x1b[2J\bz"));
    EXPECT_EQ(fake::output(), "{06}x^[[2J\b \bz{07}");
}

TEST_F(Receive, LinkDataKeepsControllerEscapes) {
    on_link_data(put("\x1b[1m"));
    EXPECT_EQ(fake::output(), "{03}\x1b[1m{07}");
}

TEST_F(Receive, ReplyDatagramShowsSender) {
    uint32_t sender;
    const unsigned char a[4] = {10, 1, 2, 3};
    std::memcpy(&sender, a, 4);
    on_reply_datagram(put("abc%"), sender);
    EXPECT_EQ(fake::output(), "{0A}\nReceive From:10.1.2.3\n{02}abc%{07}");
}

TEST_F(Receive, ReplyDatagramStopsAtFirstNul) {
    on_reply_datagram(put(std::string("\0abc", 4)), 0);
    EXPECT_EQ(fake::output(), "{0A}\nReceive From:0.0.0.0\n{02}{07}");
}

TEST_F(Receive, ReplyDatagramEscShownAsText) {
    on_reply_datagram(put("a\x1b]0;x\x07"), 0);
    EXPECT_EQ(fake::output(), "{0A}\nReceive From:0.0.0.0\n{02}a^[]0;x\x07{07}");
}

} // namespace
