// The tokenizer: delimiters, empty tokens, and the limits of its buffer and
// its slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/tokenizer.h"
#include "core/session.h"
#include "core/term_state.h"
#include "fake_platform.h"
#include "fresh_state.h"

namespace {

std::vector<std::string> current_tokens() {
    std::vector<std::string> out;
    for (int i = 0; i < token_count; ++i) out.emplace_back(tokens[i]);
    return out;
}

class Tokenizer : public ::testing::Test {
  protected:
    void SetUp() override { fresh_state(); }
    Session session;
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
    for (const auto& row : table) {
        EXPECT_EQ(tokenize(session, row.text), static_cast<int32_t>(row.expected.size()))
            << row.text;
        EXPECT_EQ(current_tokens(), row.expected) << row.text;
    }
    EXPECT_EQ(fake::output(), "");
}

TEST_F(Tokenizer, TextWithoutTokensLeavesTheSlots) {
    tokenize(session, "/first second");
    const char* slot0 = tokens[0];
    EXPECT_EQ(tokenize(session, " ,\t\r "), 0);
    EXPECT_EQ(token_count, 0);
    EXPECT_EQ(tokens[0], slot0);
    EXPECT_EQ(tokenize(session, ""), 0);
}

TEST_F(Tokenizer, TwentyTokensFitAndTwentyOneAreRefused) {
    std::string line = "/senddata";
    for (int i = 1; i < MAX_TOKENS; ++i) line += " " + std::to_string(i);
    ASSERT_EQ(tokenize(session, line.c_str()), MAX_TOKENS);
    EXPECT_EQ(std::string(tokens[MAX_TOKENS - 1]), "19");
    EXPECT_EQ(fake::output(), "");

    std::string longer = line + " 20";
    EXPECT_EQ(tokenize(session, longer.c_str()), 0);
    EXPECT_EQ(token_count, 0);
    EXPECT_EQ(fake::output(), "[CMD Error: more than 20 words in a line.]\n");
    // The refused line did not touch the copy of the last one.
    EXPECT_EQ(std::string(tokens[MAX_TOKENS - 1]), "19");
}

TEST_F(Tokenizer, TwoHundredFiftyFiveCharactersFitAndLongerIsRefused) {
    std::string fits = "/senddata " + std::string(245, 'a');
    ASSERT_EQ(fits.size(), 255u);
    ASSERT_EQ(tokenize(session, fits.c_str()), 2);
    EXPECT_EQ(std::string(tokens[1]), std::string(245, 'a'));

    std::string too_long = fits + "b";
    EXPECT_EQ(tokenize(session, too_long.c_str()), 0);
    EXPECT_EQ(fake::output(), "[CMD Error: line over 255 characters.]\n");
    EXPECT_EQ(std::string(tokens[1]), std::string(245, 'a'));
}

} // namespace
