// The palette's console attributes and the ANSI sequences that show them.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/ansi.h"

namespace {

// Builds the sequence for one attribute: ansi_color_sequence returns the length it wrote into out,
// and that length is used as the string's size.
std::string sequence(int attribute) {
    char out[ANSI_SEQUENCE_MAX];
    return std::string(out, ansi_color_sequence(attribute, out));
}

// The low four bits pick the foreground and the high four the background. For example, 0x72 gives
// 32 on 47, while 0x07 gives only the reset.
TEST(AnsiColors, PaletteMapping) {
    const struct {
        int attribute;
        const char* expected;
    } table[] = {
        {0x07, "\x1b[0m"},       {0x02, "\x1b[0;32m"},     {0x03, "\x1b[0;36m"},
        {0x0A, "\x1b[0;92m"},    {0x0F, "\x1b[0;97m"},     {0x04, "\x1b[0;31m"},
        {0x06, "\x1b[0;33m"},    {0x1F, "\x1b[0;97;44m"},  {0x2F, "\x1b[0;97;42m"},
        {0x3F, "\x1b[0;97;46m"}, {0x6E, "\x1b[0;93;43m"},  {0x72, "\x1b[0;32;47m"},
        {0x74, "\x1b[0;31;47m"}, {0xF3, "\x1b[0;36;107m"}, {0x00, "\x1b[0;30m"},
        {0x01, "\x1b[0;34m"},    {0x08, "\x1b[0;90m"},
    };
    for (const auto& row : table)
        EXPECT_EQ(sequence(row.attribute), row.expected) << std::hex << row.attribute;
}

} // namespace
