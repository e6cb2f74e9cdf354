/*
 * Turns the backslash escapes of command texts into bytes in one left-to-right pass, with
 * hex_value reading the digits of \xHH; each escape either becomes its byte or is copied through
 * as written.
 */
#include "escape.h"

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A lone backslash at the very end has nothing after it to escape and is kept as it is.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char n = text[++i];
        switch (n) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            // \x takes one or two hex digits: "\x4z" gives byte 4 followed by 'z', "\x41" gives
            // 0x41, and with no digit after it the two characters "\x" are kept.
            int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
            if (hi < 0) {
                out += "\\x";
                break;
            }
            int value = hi;
            ++i;
            int lo = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
            if (lo >= 0) {
                value = value * 16 + lo;
                ++i;
            }
            out += static_cast<char>(value);
            break;
        }
        default: out += '\\'; out += n;
        }
    }
    return out;
}
