#include "core/visible_text.h"

#include <cstring>

bool visible_utf8 = true;

namespace {

// The length of the valid UTF-8 sequence of two to four bytes that starts
// here, or 0 when there is none (the lead byte is checked by the caller).
size_t utf8_sequence(const unsigned char* p, size_t left) {
    unsigned char lead = p[0];
    size_t need;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) low = 0xA0;  // overlong below U+0800
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) low = 0x90;  // overlong below U+10000
        if (lead == 0xF4) high = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (left < need) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (size_t k = 2; k < need; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return need;
}

// "^X" for a control below 0x20 and for DEL, the character itself otherwise.
size_t caret(unsigned char c, char* out) {
    if (c < 0x20 || c == 0x7F) {
        out[0] = '^';
        out[1] = c == 0x7F ? '?' : static_cast<char>(c + 0x40);
        return 2;
    }
    out[0] = static_cast<char>(c);
    return 1;
}

// "M-" and the byte less 0x80 as caret shows it.
size_t meta(unsigned char c, char* out) {
    out[0] = 'M';
    out[1] = '-';
    return 2 + caret(static_cast<unsigned char>(c - 0x80), out + 2);
}

bool layout_byte(unsigned char c) {
    return c == '\t' || c == '\r' || c == '\n' || c == '\b';
}

} // namespace

size_t visible_text(const unsigned char* bytes, size_t length, char* out, size_t capacity,
                    VisibleMode mode) {
    if (capacity == 0) return 0;
    size_t n = 0;
    size_t i = 0;
    while (i < length) {
        unsigned char c = bytes[i];
        char shown[VISIBLE_GROWTH];
        size_t shown_length;
        size_t taken = 1;
        const char* from = shown;
        // Printable ASCII, and on an eight-bit console every byte from 0xA0
        // up, is shown as it is; there each byte 0x80..0x9F is a C1 control.
        if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && !visible_utf8)) {
            shown[0] = static_cast<char>(c);
            shown_length = 1;
        } else if (c < 0x80) {
            if (mode == VisibleMode::keep_layout && layout_byte(c)) {
                shown[0] = static_cast<char>(c);
                shown_length = 1;
            } else {
                shown_length = caret(c, shown);
            }
        } else if (size_t sequence = visible_utf8 ? utf8_sequence(bytes + i, length - i) : 0;
                   sequence > 0) {
            taken = sequence;
            if (c == 0xC2 && bytes[i + 1] <= 0x9F) {
                shown_length = meta(bytes[i + 1], shown); // a C1 control in UTF-8
            } else {
                from = reinterpret_cast<const char*>(bytes + i);
                shown_length = sequence;
            }
        } else {
            shown_length = meta(c, shown);
        }
        if (n + shown_length >= capacity) break;
        std::memcpy(out + n, from, shown_length);
        n += shown_length;
        i += taken;
    }
    out[n] = 0;
    return n;
}

size_t visible_line(const char* text, char* out, size_t capacity) {
    return visible_text(reinterpret_cast<const unsigned char*>(text), std::strlen(text), out,
                        capacity, VisibleMode::one_line);
}
