// The usage text's right single quotation mark in the terminal's encoding.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/ansi.h"

namespace {

// UTF-8 spellings get the three-byte UTF-8 sequence, the BIG5 family its two-byte code, and any
// other codeset, an empty name or a null pointer a plain apostrophe. A null codeset is reported as
// "(none)".
TEST(QuoteEncoding, EachCharacterSetGetsItsOwnBytes) {
    const struct {
        const char* codeset;
        std::string bytes;
    } table[] = {
        {"UTF-8", "\xE2\x80\x99"},
        {"utf8", "\xE2\x80\x99"},
        {"UTF8", "\xE2\x80\x99"},
        {"BIG5", "\xA1\xA6"},
        {"BIG5-HKSCS", "\xA1\xA6"},
        {"ANSI_X3.4-1968", "'"},
        {"ISO-8859-1", "'"},
        {"", "'"},
        {nullptr, "'"},
    };
    for (const auto& row : table)
        EXPECT_EQ(right_quote_for_codeset(row.codeset), row.bytes)
            << (row.codeset ? row.codeset : "(none)");
}

} // namespace
