// download_file_named over the fake link: the packets of a whole file, the notices
// on the console, the name prompt, refusals and ended transfers.
#include <cstring>
#include <regex>

#include "download/crc16.h"
#include "download/download.h"
#include "download/packet.h"
#include "session_calls.h"
#include "test_download_support.h"

using namespace dltest;

namespace {

// Matches the closing time line with any whole seconds and exactly three decimals. The braces of
// the colour marks are escaped because a bare brace opens a regex repeat.
const std::string TIME_LINE = "\\{72\\}\n\rTransfer time is: \\d+\\.\\d{3} seconds\n\r\\{07\\}";

// Searches anywhere in text; a caller appends $ when the match must end the output.
bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

// Sends the file called `given` (empty: asked for); returns the name the
// transfer used.
std::string send_file(Session& session, const std::string& given) {
    // The given name is copied into a FILE_NAME_SIZE buffer, cut by snprintf if longer.
    // download_file_named may write back the name it used (the prompt's, with any path dropped),
    // and the return reads that.
    char name[FILE_NAME_SIZE];
    snprintf(name, sizeof name, "%s", given.c_str());
    download_file_named(session, name);
    return name;
}

class DownloadFile : public Fixture {
  protected:
    ScratchFiles dir;
};

// Each row gives a size, its blocks at 256 data bytes each and the count in the last packet. 1000
// bytes are 3 full blocks and 232, and 200000 bytes are 781 full blocks and 64. An empty file
// sends only the information packet, whose count is 29, as its leading 0x1D shows.
TEST_F(DownloadFile, FilesOfEveryShapeGoOutWhole) {
    const struct {
        size_t size;
        int blocks;
        unsigned last_count;
    } table[] = {{0, 0, 29},  {1, 1, 1},      {256, 1, 256},
                 {257, 2, 1}, {1000, 4, 232}, {200000, 782, 64}};
    for (auto& row : table) {
        fake::reset();
        std::string content = pattern(row.size);
        dir.write("DATA.BIN", content);
        // One ACK for the information packet and one for each block.
        push_acks(row.blocks + 1);
        std::string used = send_file(session, "DATA.BIN");

        auto sent = fake::sent();
        ASSERT_EQ(sent.size(), static_cast<size_t>(row.blocks + 1)) << row.size;
        EXPECT_EQ(sent[0].substr(0, 11), std::string("\x1D\0DATA.BIN\0", 11)) << row.size;
        std::string joined;
        // Packets after the first carry count_of data bytes from byte 2; joined in order they must
        // give back the file.
        for (size_t i = 1; i < sent.size(); ++i) joined += sent[i].substr(2, count_of(sent[i]));
        EXPECT_EQ(joined, content) << row.size;
        EXPECT_EQ(count_of(sent.back()), row.last_count) << row.size;
        // The CRC stored at the end makes the CRC over all 260 bytes zero.
        for (auto& p : sent)
            EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(p.data()), 260), 0) << row.size;

        std::string out = fake::output();
        std::string head = "{02}\n\rLoad file:DATA.BIN{07}[crc=";
        EXPECT_EQ(out.substr(0, head.size()), head) << row.size;
        EXPECT_NE(out.find(",0000]{02}\n\rSend file info. total " + std::to_string(row.blocks) +
                           " blocks\n\r{07}"),
                  std::string::npos)
            << row.size;
        // Every block's line, in order, nothing between them; the progress
        // colour is set around each batch of lines written at once.
        std::string lines;
        for (int b = 1; b <= row.blocks; ++b) lines += "\rBlock " + std::to_string(b);
        if (!lines.empty()) lines = "{72}" + lines + "{07}";
        // The block lines lie between the end of the total-blocks notice and the time line.
        size_t from = out.find("blocks\n\r{07}"), to = out.find("{72}\n\rTransfer");
        ASSERT_NE(from, std::string::npos) << row.size;
        ASSERT_NE(to, std::string::npos) << row.size;
        from += std::strlen("blocks\n\r{07}");
        std::string shown = out.substr(from, to - from);
        // Removes each colour break between batches, so the check holds however the lines were
        // grouped.
        for (size_t at; (at = shown.find("{07}{72}")) != std::string::npos;) shown.erase(at, 8);
        EXPECT_EQ(shown, lines) << row.size;
        EXPECT_EQ(out.find("Block " + std::to_string(row.blocks + 1)), std::string::npos);
        EXPECT_TRUE(matches(out, TIME_LINE + "$")) << out;
        EXPECT_EQ(used, "DATA.BIN");
    }
}

// The information packet goes first, so NAK, NAK, ACK makes three sends of it and four more for
// the blocks (7). A block's line is shown before its exchange, which is why block 2 appears in
// rows that fail on it.
TEST_F(DownloadFile, RefusedPacketsEndTheTransfer) {
    dir.write("DATA.BIN", pattern(1000)); // 4 blocks
    const struct {
        const char* what;
        std::vector<std::string> replies;
        size_t sends;
        int last_block_shown;
    } table[] = {
        {"NAK, NAK, ACK goes on",
         {NAK_REPLY, NAK_REPLY, ACK_REPLY, ACK_REPLY, ACK_REPLY, ACK_REPLY, ACK_REPLY},
         7,
         4},
        {"three NAKs to the information", {NAK_REPLY, NAK_REPLY, NAK_REPLY}, 3, 0},
        {"0x41 to the information", {"A"}, 1, 0},
        {"three NAKs to block 2", {ACK_REPLY, ACK_REPLY, NAK_REPLY, NAK_REPLY, NAK_REPLY}, 5, 2},
        {"silence after block 1", {ACK_REPLY, ACK_REPLY}, 3, 2},
    };
    for (auto& row : table) {
        fake::reset();
        for (auto& r : row.replies) fake::push_reply(r);
        send_file(session, "DATA.BIN");
        EXPECT_EQ(fake::sent().size(), row.sends) << row.what;
        std::string out = fake::output();
        if (row.last_block_shown > 0) {
            EXPECT_NE(out.find("\rBlock " + std::to_string(row.last_block_shown)),
                      std::string::npos)
                << row.what;
        }
        EXPECT_EQ(out.find("\rBlock " + std::to_string(row.last_block_shown + 1)),
                  std::string::npos)
            << row.what;
        // However the transfer ends, the time line closes the output.
        EXPECT_TRUE(matches(out, TIME_LINE + "$")) << row.what << out;
    }
}

// Three ACKs cover the information packet and blocks 1 and 2, so block 3 goes out unanswered (4
// sends). The optional colour break lets blocks 2 and 3 appear in one batch or two.
TEST_F(DownloadFile, SilentControllerIsNamedAfterTheBlocksShown) {
    dir.write("DATA.BIN", pattern(1000));
    push_acks(3);
    send_file(session, "DATA.BIN");
    EXPECT_EQ(fake::sent().size(), 4u);
    EXPECT_TRUE(matches(fake::output(), "\\{72\\}\rBlock 2(\\{07\\}\\{72\\})?\rBlock 3\\{07\\}"
                                        "\\{04\\}No reply from the controller\n\\{07\\}" +
                                            TIME_LINE));
}

TEST_F(DownloadFile, CannotOpenSendsTheEmptyPacket) {
    // Prefilled to show that the empty packet keeps bytes 2 to 257 as they were, changing only the
    // count, which becomes zero, and the CRC.
    for (int i = 0; i < PACKET_SIZE; ++i)
        session.download.download_packet.bytes[i] = static_cast<uint8_t>(i * 5 + 3);
    const std::string before(reinterpret_cast<const char*>(session.download.download_packet.bytes),
                             PACKET_SIZE);
    fake::push_reply(NAK_REPLY);
    fake::push_reply(ACK_REPLY);
    std::string used = send_file(session, "NOPE.BIN");

    auto sent = fake::sent();
    ASSERT_EQ(sent.size(), 2u); // sent again after the NAK like any packet
    EXPECT_EQ(sent[0], sent[1]);
    std::string p = sent[0];
    EXPECT_EQ(p.substr(0, 2), std::string("\0\0", 2));
    EXPECT_EQ(p.substr(2, 256), before.substr(2, 256));
    // The stored CRC is the one computed over the packet with its two CRC bytes zeroed.
    std::string zeroed = p;
    zeroed[258] = zeroed[259] = 0;
    uint16_t c = crc16(reinterpret_cast<const uint8_t*>(zeroed.data()), 260);
    EXPECT_EQ(static_cast<unsigned char>(p[258]), c >> 8);
    EXPECT_EQ(static_cast<unsigned char>(p[259]), c & 0xFF);
    // The colour left in force is green.
    EXPECT_EQ(fake::output(),
              "{02}\n\rLoad file:NOPE.BIN{07}{04}\n\rCannot open file:NOPE.BIN\n\r{02}");
    EXPECT_EQ(used, "NOPE.BIN");
}

// A typed path keeps only its last part, and Backspace erases on screen with \b \b. An empty name,
// one ending in a backslash, or ended input leaves the name empty. Names over 119 characters are
// refused, while one of exactly 119 is taken even after a drive. Any name that cannot be opened
// sends only the empty packet.
TEST_F(DownloadFile, NamePrompt) {
    dir.write("A.BIN", "hello");
    const std::string long_name = std::string(126, 'n') + ".BIN";
    const std::string longest = std::string(115, 'y') + ".BIN"; // 119 characters
    const struct {
        std::string typed;
        std::string current_file;
        std::string echo_and_after; // what follows the prompt
        size_t sends;
    } table[] = {
        {"C:\\TMP\\A.BIN\r", "A.BIN", "C:\\TMP\\A.BIN{02}\n\rLoad file:A.BIN{07}[crc=", 2},
        {"A.BIN\r", "A.BIN", "A.BIN{02}\n\rLoad file:A.BIN{07}[crc=", 2},
        {"AB\bX.BIN\b\bIN\r", "AX.BIN", "AB\b \bX.BIN\b \b\b \bIN{02}\n\rLoad file:AX.BIN{07}{04}",
         1},
        {"\r", "", "{04}\n\rCannot open file:\n\r{02}", 1},
        {"C:\\TMP\\\r", "", "C:\\TMP\\{04}\n\rCannot open file:\n\r{02}", 1},
        {"", "", "{04}\n\rCannot open file:\n\r{02}", 1}, // the input has ended
        {long_name + "\r", "",
         long_name + "{04}\n\rFile name longer than 119 characters:" + long_name +
             "\n\r{07}{04}\n\rCannot open file:\n\r{02}",
         1},
        {"D:\\" + longest + "\r", longest, "D:\\" + longest + "{02}\n\rLoad file:" + longest, 1},
    };
    for (auto& row : table) {
        fake::reset();
        // Restarted for each row before that row's keys are pushed.
        init_key_input();
        fake::push_keys(row.typed);
        // Two ACKs are queued even for rows that send only one packet.
        push_acks(2);
        EXPECT_EQ(send_file(session, ""), row.current_file) << row.typed;
        std::string out = fake::output();
        std::string expected = "{02}\n\rInput filename:{07}" + row.echo_and_after;
        EXPECT_EQ(out.substr(0, expected.size()), expected) << row.typed;
        EXPECT_EQ(fake::sent().size(), row.sends) << row.typed;
        if (row.sends == 1) {
            EXPECT_EQ(count_of(fake::sent()[0]), 0u) << row.typed;
        }
    }
}

// 0x80000000 bytes is exactly 2 GiB, the smallest size refused; the single packet sent has a count
// of zero.
TEST_F(DownloadFile, TwoGigabytesAndMoreAreRefused) {
    // A sparse file: no disk space is used.
    const std::string name = dir.path() + "/HUGE.BIN";
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::error_code error;
    std::filesystem::resize_file(name, UINT64_C(0x80000000), error);
    ASSERT_FALSE(error) << error.message();
    push_acks(1);
    send_file(session, "HUGE.BIN");
    auto sent = fake::sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(count_of(sent[0]), 0u);
    EXPECT_EQ(
        fake::output(),
        "{02}\n\rLoad file:HUGE.BIN{07}{04}\n\rFile of 2 GiB or more not sent:HUGE.BIN\n\r{07}");
}

} // namespace
