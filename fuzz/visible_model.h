// A plain model of how text from strangers is shown (core/visible_text.h),
// written apart from it: each byte from 0x80 up is decoded into a code point
// by the bit patterns of UTF-8 and checked against the ranges afterwards. On
// an eight-bit console each byte stands alone: 0x80..0x9F are C1 controls,
// the bytes from 0xA0 up characters.
#pragma once

#include <cstdint>
#include <string>

namespace fuzz {

inline std::string caret_form(unsigned c) {
    if (c == 0x7F) return "^?";
    if (c < 0x20) return std::string("^") + static_cast<char>(c + '@');
    return std::string(1, static_cast<char>(c));
}

inline std::string visible_model(const std::string& bytes, bool keep_layout, bool utf8 = true) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            bool layout = c == 9 || c == 10 || c == 13 || c == 8;
            out += (keep_layout && layout) ? std::string(1, static_cast<char>(c)) : caret_form(c);
            ++i;
            continue;
        }
        if (!utf8) {
            out += c <= 0x9F ? "M-" + caret_form(c - 0x80) : std::string(1, static_cast<char>(c));
            ++i;
            continue;
        }
        size_t length = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        uint32_t cp = length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        bool valid = length > 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            unsigned next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && cp >= least[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            out += "M-" + caret_form(c - 0x80);
            ++i;
        } else if (cp <= 0x9F) {
            out += "M-" + caret_form(cp - 0x80);
            i += length;
        } else {
            out += bytes.substr(i, length);
            i += length;
        }
    }
    return out;
}

} // namespace fuzz
