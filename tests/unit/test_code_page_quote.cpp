// The usage text's right single quotation mark in a Windows console's code
// page (the table of the Windows back end; pure logic, tested everywhere).
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/code_page_quote.h"

namespace {

TEST(CodePageQuote, EachCodePageGetsItsOwnBytes) {
    const struct {
        unsigned code_page;
        std::string bytes;
    } table[] = {
        {65001, "\xE2\x80\x99"}, // UTF-8
        {950, "\xA1\xA6"},       // Big5: the bytes the usage text was written in
        {936, "\xA1\xAF"},       // GBK
        {949, "\xA1\xAF"},       // Korean
        {932, "\x81\x66"},       // Shift JIS
        {1252, "\x92"},          // Western
        {1250, "\x92"},          // Central European
        {1251, "\x92"},          // Cyrillic
        {1258, "\x92"},          // Vietnamese
        {874, "\x92"},           // Thai
        {437, "'"},              // the OEM pages have no such mark
        {850, "'"},
        {20127, "'"}, // US-ASCII
        {0, "'"},
    };
    for (const auto& row : table)
        EXPECT_EQ(right_quote_for_code_page(row.code_page), row.bytes) << row.code_page;
}

} // namespace
