// The tokenizer: delimiters, empty tokens, and the limits of its buffer and
// its slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session.h"
#include "commands/tokenizer.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "token_count.h"

namespace {

// Each test gets a new Session and TokenLine, and SetUp calls fresh_process before the test body
// runs.
class Tokenizer : public ::testing::Test {
  protected:
    void SetUp() override { fresh_process(); }
    // Copies the first line.count words into strings, so a whole split can be checked with one
    // EXPECT_EQ; a refused or empty text gives an empty vector.
    std::vector<std::string> current_tokens() const {
        std::vector<std::string> out;
        for (int i = 0; i < line.count; ++i) out.emplace_back(line.words[i]);
        return out;
    }
    Session session;
    TokenLine line;
};

TEST_F(Tokenizer, SplitsAtBlanksCommasCrsAndTabs) {
    const struct {
        const char* text;
        std::vector<std::string> expected;
    } table[] = {
        {"/load f", {"/load", "f"}},
        {"/senddata abc,def  ghi", {"/senddata", "abc", "def", "ghi"}},
        {"  ,\t/a\r\rb,,c , ", {"/a", "b", "c"}},
        {"a\nb c", {"a\nb", "c"}}, // a line feed is no delimiter
        {"/sendhex \"abc def\"", {"/sendhex", "\"abc", "def\""}},
        {"/", {"/"}},
        {"x", {"x"}},
    };
    // In the third row the leading blank, comma and tab are skipped, the two CRs and ',,' yield no
    // empty word, and the trailing ' , ' adds none, so three words remain. Quotes group nothing:
    // the blank inside them still splits.
    for (const auto& row : table) {
        EXPECT_EQ(token_count(line, row.text), static_cast<int32_t>(row.expected.size()))
            << row.text;
        EXPECT_EQ(current_tokens(), row.expected) << row.text;
    }
    EXPECT_EQ(fake::output(), "");
}

TEST_F(Tokenizer, TextWithoutTokensLeavesTheSlots) {
    tokenize(line, "/first second");
    const char* slot0 = line.words[0];
    // With only delimiters the count drops to 0, but slot 0 keeps its pointer from the earlier
    // split, so readers must go by count and not by the slots.
    EXPECT_EQ(token_count(line, " ,\t\r "), 0);
    EXPECT_EQ(line.count, 0);
    EXPECT_EQ(line.words[0], slot0);
    EXPECT_EQ(token_count(line, ""), 0);
}

// The words belong to the line that holds them: splitting another line (as
// a script run from this line splits its own) leaves them as they were.
TEST_F(Tokenizer, EachLineKeepsItsOwnWords) {
    ASSERT_EQ(token_count(line, "/run outer.F4"), 2);
    TokenLine other;
    ASSERT_EQ(token_count(other, "/senddata x,y"), 3);
    EXPECT_EQ(current_tokens(), (std::vector<std::string>{"/run", "outer.F4"}));
    Tokens words = other.tokens();
    ASSERT_EQ(words.count, 3);
    EXPECT_STREQ(words[2], "y");
}

TEST_F(Tokenizer, TwentyTokensFitAndTwentyOneAreRefused) {
    std::string text = "/senddata";
    // With MAX_TOKENS at 20 the text is '/senddata 1 2 ... 19': twenty words, with "19" at index
    // 19.
    for (int i = 1; i < MAX_TOKENS; ++i) text += " " + std::to_string(i);
    ASSERT_EQ(token_count(line, text.c_str()), MAX_TOKENS);
    EXPECT_FALSE(tokenize(line, text.c_str()).failed());
    EXPECT_EQ(std::string(line.words[MAX_TOKENS - 1]), "19");
    EXPECT_EQ(fake::output(), "");

    std::string longer = text + " 20";
    EXPECT_EQ(tokenize(line, longer.c_str()).code, EXIT_COMMAND_ERROR);
    EXPECT_EQ(line.count, 0);
    EXPECT_EQ(fake::output(), "[CMD Error: more than 20 words in a line.]\n");
    // The refused line did not touch the copy of the last one.
    EXPECT_EQ(std::string(line.words[MAX_TOKENS - 1]), "19");
}

TEST_F(Tokenizer, TwoHundredFiftyFiveCharactersFitAndLongerIsRefused) {
    // '/senddata ' is 10 characters, so 245 more make exactly 255; one more 'b' makes 256, which
    // is refused.
    std::string fits = "/senddata " + std::string(245, 'a');
    ASSERT_EQ(fits.size(), 255u);
    ASSERT_EQ(token_count(line, fits.c_str()), 2);
    EXPECT_EQ(std::string(line.words[1]), std::string(245, 'a'));

    std::string too_long = fits + "b";
    EXPECT_EQ(tokenize(line, too_long.c_str()).code, EXIT_COMMAND_ERROR);
    EXPECT_EQ(line.count, 0);
    EXPECT_EQ(fake::output(), "[CMD Error: line over 255 characters.]\n");
    // As with too many words, the refused text leaves the words of the last accepted split in
    // place.
    EXPECT_EQ(std::string(line.words[1]), std::string(245, 'a'));
}

} // namespace
