#include "keyboard/key_decoder.h"

#include <cstring>
#include <initializer_list>

namespace {

// What one attempt at the head of the queue found.
struct Decoded {
    int consumed; // bytes to take off the queue (0: incomplete)
    KeyCode code; // 0: no code (the consumed bytes are dropped)
};

constexpr Decoded INCOMPLETE = {0, 0};

KeyCode plain_byte(unsigned char b) {
    if (b == 0x0D) return KEY_ENTER;
    if (b == 0x7F || b == 0x08) return KEY_BACKSPACE;
    if (b == 0x00) return 0;
    return static_cast<KeyCode>(static_cast<int8_t>(b));
}

bool is_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
char upper(int c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

struct Modifiers {
    bool shift, alt, ctrl;
};

// xterm's modifier parameter m: m - 1 is a bit set, 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta (taken as Alt).
Modifiers modifiers(int m) {
    int bits = m > 1 ? m - 1 : 0;
    return {(bits & 1) != 0, (bits & 2) != 0 || (bits & 8) != 0, (bits & 4) != 0};
}

KeyCode fkey_code(int n, Modifiers mods) {
    if (mods.ctrl) return ctrl_fkey(n);
    if (mods.alt) return alt_fkey(n);
    if (mods.shift) return shift_fkey(n);
    return fkey(n);
}

// A character reported with modifiers (modifyOtherKeys, CSI u): Ctrl, then
// Alt, then Shift, as the console's own encoding does.
KeyCode char_code(int c, Modifiers mods) {
    if (mods.ctrl) {
        if (is_letter(c)) return upper(c) - 'A' + 1;
        if (c >= 1 && c <= 26) return c;
        if (is_digit(c)) return ctrl_digit(c - '0');
        return 0;
    }
    if (mods.alt) {
        if (is_letter(c)) return alt_letter(upper(c));
        if (is_digit(c)) return alt_digit(c - '0');
        return 0;
    }
    if (c == 0x1B) return KEY_ESC;
    if (c > 0 && c < 256) return plain_byte(static_cast<unsigned char>(c));
    return 0;
}

// F-key number of the "ESC [ n ~" form, 0 for other keys.
int tilde_fkey(int n) {
    static const int numbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int i = 0; i < 12; ++i)
        if (numbers[i] == n) return i + 1;
    return 0;
}

KeyCode arrow(unsigned char final) {
    switch (final) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    default: return 0;
    }
}

// "ESC [" at bytes[at], bytes[at+1]; the sequence runs to its final byte.
Decoded decode_csi(const unsigned char* bytes, int length, int at) {
    int i = at + 2;
    if (i < length && bytes[i] == '[') { // linux console F1..F5: ESC [ [ A..E
        if (i + 1 >= length) return INCOMPLETE;
        unsigned char k = bytes[i + 1];
        return {i + 2 - at, (k >= 'A' && k <= 'E') ? fkey(k - 'A' + 1) : 0};
    }
    int params[4] = {0, 0, 0, 0};
    int count = 0;
    bool seen_digit = false, odd = false;
    for (; i < length; ++i) {
        unsigned char b = bytes[i];
        if (b >= '0' && b <= '9') {
            if (count < 4 && params[count] < 100000) params[count] = params[count] * 10 + (b - '0');
            seen_digit = true;
        } else if (b == ';') {
            ++count;
            seen_digit = false;
        } else if (b >= 0x20 && b <= 0x3F) {
            odd = true; // private markers and intermediates: not a key we know
        } else {
            break;
        }
    }
    if (i >= length) return INCOMPLETE;
    unsigned char final = bytes[i];
    int consumed = i + 1 - at;
    if (final < 0x40 || final > 0x7E) return {i - at, 0}; // malformed: drop up to the odd byte
    if (seen_digit || count > 0) ++count;
    if (odd || count > 4) return {consumed, 0};
    int m = count >= 2 ? params[1] : 1;
    switch (final) {
    case '~':
        if (count == 3 && params[0] == 27)
            return {consumed, char_code(params[2], modifiers(params[1]))};
        if (count <= 2 && tilde_fkey(params[0]))
            return {consumed, fkey_code(tilde_fkey(params[0]), modifiers(m))};
        return {consumed, 0};
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        if (count == 0 || (count == 2 && params[0] == 1))
            return {consumed, fkey_code(final - 'P' + 1, modifiers(m))};
        return {consumed, 0};
    case 'u':
        if (count >= 1 && count <= 2) return {consumed, char_code(params[0], modifiers(m))};
        return {consumed, 0};
    default: return {consumed, count == 0 ? arrow(final) : 0};
    }
}

// "ESC O x": F1..F4 and the arrows of application mode.
Decoded decode_ss3(const unsigned char* bytes, int length, int at) {
    if (at + 2 >= length) return INCOMPLETE;
    unsigned char k = bytes[at + 2];
    if (k >= 'P' && k <= 'S') return {3, fkey(k - 'P' + 1)};
    return {3, arrow(k)};
}

Decoded decode_sequence(const unsigned char* bytes, int length, int at) {
    if (bytes[at + 1] == '[') return decode_csi(bytes, length, at);
    return decode_ss3(bytes, length, at);
}

// The F-key number of a code from one of the F-key families, 0 otherwise.
int fkey_number(KeyCode code) {
    for (KeyCode base : {0x3000, 0x7000, 0xB000, 0xF000})
        if (code >= base && code <= base + 0xB00 && (code & 0xFF) == 0)
            return (code - base) / 0x100 + 1;
    return 0;
}

Decoded decode_escape(const unsigned char* bytes, int length) {
    if (length < 2) return INCOMPLETE;
    unsigned char next = bytes[1];
    if (next == '[' || next == 'O') {
        if (length < 3) return INCOMPLETE;
        return decode_sequence(bytes, length, 0);
    }
    if (next == 0x1B) { // Alt by an ESC before an F-key sequence
        if (length < 3) return INCOMPLETE;
        if (bytes[2] != '[' && bytes[2] != 'O') return {1, KEY_ESC};
        if (length < 4) return INCOMPLETE;
        Decoded inner = decode_sequence(bytes, length, 1);
        if (inner.consumed == 0) return INCOMPLETE;
        int n = fkey_number(inner.code);
        KeyCode code = 0;
        if (n) code = (inner.code >= 0x7000 && inner.code < 0x8000) ? inner.code : alt_fkey(n);
        return {inner.consumed + 1, code};
    }
    if (is_letter(next)) return {2, alt_letter(upper(next))};
    if (is_digit(next)) return {2, alt_digit(next - '0')};
    if (next >= 0x01 && next <= 0x1A) return {2, plain_byte(next)};
    return {2, 0};
}

// An unfinished sequence that waited long enough: a lone ESC is the Esc
// key, "ESC O" is Alt+O, ESC ESC is Esc followed by whatever comes; anything
// else is dropped whole.
Decoded decide_unfinished(const unsigned char* bytes, int length) {
    if (length == 1 || bytes[1] == 0x1B) return {1, KEY_ESC};
    if (length == 2 && bytes[1] == 'O') return {2, alt_letter('O')};
    return {length, 0};
}

void take(KeyDecoder* d, int count) {
    std::memmove(d->bytes, d->bytes + count, static_cast<size_t>(d->length - count));
    d->length -= count;
}

} // namespace

void key_decoder_reset(KeyDecoder* decoder) {
    decoder->length = 0;
    decoder->last_arrival = 0;
    decoder->ended = false;
}

int key_decoder_room(const KeyDecoder* decoder) {
    return KEY_QUEUE_SIZE - decoder->length;
}

void key_decoder_feed(KeyDecoder* decoder, const unsigned char* bytes, int count, uint32_t now) {
    if (count > key_decoder_room(decoder)) count = key_decoder_room(decoder);
    if (count <= 0) return;
    std::memcpy(decoder->bytes + decoder->length, bytes, static_cast<size_t>(count));
    decoder->length += count;
    decoder->last_arrival = now;
}

KeyCode key_decoder_next(KeyDecoder* d, uint32_t now, int* wait_ms) {
    *wait_ms = -1;
    while (d->length > 0) {
        Decoded r;
        if (d->bytes[0] != 0x1B) {
            r = {1, plain_byte(d->bytes[0])};
        } else {
            r = decode_escape(d->bytes, d->length);
            if (r.consumed == 0) {
                uint32_t waited = now - d->last_arrival;
                bool full = d->length == KEY_QUEUE_SIZE;
                if (!d->ended && !full && waited < ESC_WAIT_MS) {
                    *wait_ms = static_cast<int>(ESC_WAIT_MS - waited);
                    return 0;
                }
                r = decide_unfinished(d->bytes, d->length);
            }
        }
        take(d, r.consumed);
        if (r.code != 0) return r.code;
    }
    return 0;
}
