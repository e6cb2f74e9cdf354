#include "platform/posix/ansi.h"

#include <cstring>

namespace {

int ansi_index(int c) {
    return ((c & 4) ? 1 : 0) | ((c & 2) ? 2 : 0) | ((c & 1) ? 4 : 0);
}

size_t put_number(char* out, int value) {
    size_t n = 0;
    if (value >= 100) out[n++] = static_cast<char>('0' + value / 100);
    out[n++] = static_cast<char>('0' + (value / 10) % 10);
    out[n++] = static_cast<char>('0' + value % 10);
    return n;
}

} // namespace

size_t ansi_color_sequence(int attribute, char* out) {
    attribute &= 0xFF;
    // The sequences are bytes with a length, never terminated.
    if (attribute == 0x07) {            // the resting colour: the terminal's own default
        std::memcpy(out, "\x1b[0m", 4); // NOLINT(bugprone-not-null-terminated-result)
        return 4;
    }
    int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x0F;
    size_t n = 0;
    std::memcpy(out, "\x1b[0;", 4); // NOLINT(bugprone-not-null-terminated-result)
    n = 4;
    n += put_number(out + n, ((fg & 8) ? 90 : 30) + ansi_index(fg));
    if (bg != 0) {
        out[n++] = ';';
        n += put_number(out + n, ((bg & 8) ? 100 : 40) + ansi_index(bg));
    }
    out[n++] = 'm';
    return n;
}

namespace {

// The name of a character set in lower case without '-' and '_'
// ("UTF-8", "utf8" and "UTF_8" alike).
void plain_codeset(const char* codeset, char* plain, size_t capacity) {
    size_t n = 0;
    for (const char* p = codeset ? codeset : ""; *p && n + 1 < capacity; ++p) {
        char c = *p;
        if (c == '-' || c == '_') continue;
        plain[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    plain[n] = 0;
}

} // namespace

bool codeset_is_utf8(const char* codeset) {
    char plain[16];
    plain_codeset(codeset, plain, sizeof plain);
    return std::strcmp(plain, "utf8") == 0;
}

const char* right_quote_for_codeset(const char* codeset) {
    char plain[16];
    plain_codeset(codeset, plain, sizeof plain);
    if (std::strcmp(plain, "utf8") == 0) return "\xE2\x80\x99";
    if (std::strncmp(plain, "big5", 4) == 0) return "\xA1\xA6";
    return "'"; // a set without the mark (ASCII, the C locale): its plain form
}
