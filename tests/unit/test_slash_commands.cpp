// The slash-command dispatcher and the raw sends: word matching, senddata
// and sendcmd piece by piece, sendhex's digit pairing, quoted texts and limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session.h"
#include "commands/send_commands.h"
#include "commands/slash_commands.h"
#include "commands/tokenizer.h"
#include "core/download_requests.h"
#include "core/shared_records.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "session_calls.h"
#include "token_count.h"

namespace {

using Datagrams = std::vector<std::string>;

// Each test starts from fresh_process() and a new Session; run() tokenizes one line and hands its
// words to run_slash_command on the fixture's one Session.
class SlashCommands : public ::testing::Test {
  protected:
    // The tests below read fake::sent() and fake::output() without clearing them first, so they
    // rely on this call to start each test with both records empty.
    void SetUp() override { fresh_process(); }
    void run(const std::string& line) {
        TokenLine words;
        // A fatal assertion inside a void helper ends only run(), not the test. A line the
        // tokenizer refuses (count 0) fails here, named by the streamed line, and never reaches
        // the dispatcher as an empty command.
        ASSERT_GT(token_count(words, line.c_str()), 0) << line;
        run_slash_command(session, words.tokens());
    }
    // One Session lives for the whole test, so flags such as quit_requested and the download
    // requests carry from one run() call to the next.
    Session session;
};

// senddata sends each piece as its own datagram, and every separator run between words becomes one
// " " datagram, whether it is a comma or two blanks: "abc,def  ghi" gives five. sendcmd sends the
// same pieces and then a lone "\r", so an empty /sendcmd still sends one datagram while an empty
// /senddata sends none.
TEST_F(SlashCommands, SendDataAndSendCmdSendEachPieceAlone) {
    const struct {
        const char* line;
        Datagrams expected;
    } table[] = {
        {"/senddata abc,def  ghi", {"abc", " ", "def", " ", "ghi"}},
        {"/senddata\tone", {"one"}},
        {"/senddata", {}},
        {"/sendcmd abc,def  ghi", {"abc", " ", "def", " ", "ghi", "\r"}},
        {"/SendCmd x", {"x", "\r"}},
        {"/sendcmd", {"\r"}},
    };
    // Only the sent record is cleared per row, so the check after the loop covers the output of
    // all six rows at once.
    for (const auto& row : table) {
        fake::clear_sent();
        run(row.line);
        EXPECT_EQ(fake::sent(), row.expected) << row.line;
    }
    EXPECT_EQ(fake::output(), "");
}

// sendhex reads each argument as pairs of hex digits, in either case, and sends all bytes of the
// line as one datagram. "41 A1B2 5" gives 0x41, 0xA1, 0xB2 and the lone digit 5 as 0x05, and "1A2"
// gives 0x1A, 0x02. A non-hex character ends its argument: "0x41" yields only the 0 before the x,
// and "zz" yields nothing and no datagram at all. An argument opened by a quote adds its remaining
// characters as text, including a closing quote and percent signs.
TEST_F(SlashCommands, SendHexBytes) {
    const struct {
        const char* line;
        Datagrams expected;
    } table[] = {
        {"/sendhex 41 A1B2 5", {"\x41\xA1\xB2\x05"}},
        {"/sendhex 0x41", {std::string(1, '\0')}},
        {"/sendhex 1A2", {"\x1A\x02"}},
        {"/sendhex 1 2", {"\x01\x02"}},
        {"/sendhex fF,e", {"\xFF\x0E"}},
        {"/sendhex \"abc\"", {"abc\""}},
        {"/sendhex \"abc def", {"abc\xDE\x0F"}},
        {"/sendhex \" 41", {"\x41"}}, // a lone quote contributes nothing
        {"/sendhex \"%s%n", {"%s%n"}},
        {"/sendhex zz", {}},
        {"/sendhex g1 41", {"\x41"}},
        {"/sendhex", {}},
    };
    for (const auto& row : table) {
        fake::clear_sent();
        run(row.line);
        EXPECT_EQ(fake::sent(), row.expected) << row.line;
    }
    EXPECT_EQ(fake::output(), "");
}

TEST_F(SlashCommands, SendHexOfTwoHundredBytesGoesAndMoreIsRefused) {
    // 200 bytes from a quoted text and digit pairs: exactly the buffer.
    std::string fits = "/sendhex \"" + std::string(190, 'q') + " 00112233445566778899";
    run(fits);
    ASSERT_EQ(fake::sent().size(), 1u);
    EXPECT_EQ(fake::sent()[0].size(), 200u);
    // The explicit length 10 keeps the leading NUL from ending the literal early.
    EXPECT_EQ(fake::sent()[0].substr(190),
              std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99", 10));

    // Each refused line is one byte over: 201 quoted characters, 190 plus eleven pairs, or 200
    // plus one lone digit. None of them sends a partial datagram.
    const std::string refused[] = {
        "/sendhex \"" + std::string(201, 'q'),
        "/sendhex \"" + std::string(190, 'q') + " 0011223344556677889900",
        "/sendhex \"" + std::string(200, 'q') + " 1",
    };
    for (const auto& line : refused) {
        fake::clear_sent();
        fake::clear_output();
        run(line);
        EXPECT_TRUE(fake::sent().empty()) << line.size();
        EXPECT_EQ(fake::output(), "[CMD Error: sendhex over 200 bytes.]\n");
    }
}

// collect_hex_bytes(args, count, buffer, capacity) returns the bytes written, or -1 when they
// would pass the capacity. "1234" fills two bytes and adding "5" needs a third, so capacity 2
// fails; the 0xEE sentinel at bytes[2] shows that the failing call wrote nothing beyond it.
TEST_F(SlashCommands, CollectHexBytesNeverPassesTheCapacity) {
    unsigned char bytes[3] = {0xEE, 0xEE, 0xEE};
    const char* args[] = {"1234", "5"};
    EXPECT_EQ(collect_hex_bytes(args, 1, bytes, 2), 2);
    EXPECT_EQ(collect_hex_bytes(args, 2, bytes, 2), -1);
    EXPECT_EQ(bytes[2], 0xEE);
    EXPECT_EQ(collect_hex_bytes(args, 2, bytes, 3), 3);
    EXPECT_EQ(bytes[2], 0x05);
}

// Matching ignores case but needs the whole word, so one letter more or less is unknown. The
// dispatcher skips the first character without checking that it is a slash: "xsenddata a" runs
// senddata, while "senddata a" looks up "enddata".
TEST_F(SlashCommands, WordsMatchWithoutRegardToCase) {
    const struct {
        const char* line;
        Datagrams expected;
    } table[] = {
        {"/SENDDATA a", {"a"}},
        {"/SendData a", {"a"}},
        {"/senddatax a", {}},
        {"/senddat a", {}},
        {"senddata a", {}},
        {"xsenddata a", {"a"}},
        {"/", {}},
        {"/nothing", {}},
    };
    for (const auto& row : table) {
        fake::clear_sent();
        run(row.line);
        EXPECT_EQ(fake::sent(), row.expected) << row.line;
    }
    // Words that match nothing are named (the first character is dropped
    // whatever it is); a slash alone is no word and stays silent.
    EXPECT_EQ(fake::output(), "[CMD Error: unknown command: senddatax]\n"
                              "[CMD Error: unknown command: senddat]\n"
                              "[CMD Error: unknown command: enddata]\n"
                              "[CMD Error: unknown command: nothing]\n");
}

// A bare /load prints its error with no trailing newline, unlike the unknown-command lines; the
// other load words given no name print nothing. The last two checks show that no case sends a
// command or leaves a download request behind.
TEST_F(SlashCommands, LoadWithoutNameIsAnErrorOnlyForLoad) {
    run("/load");
    EXPECT_EQ(fake::output(), "[CMD Error: load without assign the file name.]");
    fake::clear_output();
    for (const char* line : {"/loadr", "/LOADB", "/upload"}) {
        run(line);
        EXPECT_EQ(fake::output(), "") << line;
    }
    // A word with an extra letter is no load command: it is named as unknown.
    const struct {
        const char* line;
        const char* word;
    } unknown[] = {{"/loadx f", "loadx"}, {"/Loadx", "Loadx"}};
    for (const auto& row : unknown) {
        fake::clear_output();
        run(row.line);
        EXPECT_EQ(fake::output(), std::string("[CMD Error: unknown command: ") + row.word + "]\n")
            << row.line;
    }
    EXPECT_TRUE(fake::sent().empty());
    EXPECT_FALSE(session.download_requests.busy());
}

// The fake platform records console actions as braced marks, so the whole expected output is the
// clear and the {07} mark after it.
TEST_F(SlashCommands, ClsClearsTheScreen) {
    run("/Cls");
    EXPECT_EQ(fake::output(), "{CLS}{07}");
}

TEST_F(SlashCommands, QuitOnlySetsTheFlag) {
    run("/QUIT");
    EXPECT_TRUE(session.modes.quit_requested);
    EXPECT_TRUE(fake::sent().empty());
    EXPECT_EQ(fake::output(), "");
}

// A refused line in a record that held another leaves no words to run: the
// line before is not carried out again.
TEST_F(SlashCommands, RefusedLineRunsNothing) {
    TokenLine line;
    ASSERT_EQ(token_count(line, "/senddata before"), 2);
    // The same TokenLine is reused. The 300-character argument makes token_count return 0, and the
    // check below shows that the words of "/senddata before" were dropped with it.
    EXPECT_EQ(token_count(line, ("/senddata " + std::string(300, 'x')).c_str()), 0);
    run_slash_command(session, line.tokens());
    EXPECT_TRUE(fake::sent().empty());
}

} // namespace
