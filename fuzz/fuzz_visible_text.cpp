// Fuzzes the showing of strangers' text (core/visible_text.h): the output
// equals a plain model in both modes, holds no control a terminal would act
// on (no C0 but TAB, CR, LF and BS where they are kept, no DEL, no C1, no
// byte outside valid UTF-8 on a UTF-8 console, no byte 0x80..0x9F on an
// eight-bit one), and a cut output is a prefix of the whole one.
//
// Input: byte 0 bit 0 the mode, bit 1 the console (set: eight-bit), bits
// 2-7 how small the cut buffer is; the rest is the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/visible_text.h"
#include "visible_model.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Valid UTF-8 with no control a terminal acts on.
bool harmless(const std::string& text, bool keep_layout, bool utf8) {
    const std::string model = fuzz::visible_model(text, keep_layout, utf8);
    if (model != text) return false; // shown again, it would change: something was left raw
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    bool keep_layout = (data[0] & 1) != 0;
    VisibleMode mode = keep_layout ? VisibleMode::keep_layout : VisibleMode::one_line;
    bool utf8 = (data[0] & 2) == 0;
    size_t cut = data[0] >> 2;
    visible_utf8 = utf8;
    const unsigned char* text = data + 1;
    size_t length = size - 1;
    std::string input(reinterpret_cast<const char*>(text), length);

    std::string whole(VISIBLE_GROWTH * length + 1, '\0');
    size_t n = visible_text(text, length, whole.data(), whole.size(), mode);
    check(whole[n] == 0, "the output is not terminated");
    whole.resize(n);
    check(whole == fuzz::visible_model(input, keep_layout, utf8),
          "the output differs from the model");
    check(harmless(whole, keep_layout, utf8), "a control or invalid UTF-8 survived");
    for (unsigned char c : whole) {
        bool layout = c == '\t' || c == '\r' || c == '\n' || c == '\b';
        check(c >= 0x20 || (keep_layout && layout), "a C0 control survived");
        check(c != 0x7F, "DEL survived");
        check(utf8 || c < 0x80 || c > 0x9F, "a C1 byte survived on an eight-bit console");
    }

    std::string part(cut + 1, '\0');
    size_t m = visible_text(text, length, part.data(), part.size(), mode);
    check(m <= cut && part[m] == 0, "a cut output overran its buffer");
    check(whole.compare(0, m, part.data(), m) == 0, "a cut output is not a prefix of the whole");
    return 0;
}
