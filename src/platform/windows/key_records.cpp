#include "platform/windows/key_records.h"

#include <cstdio>

namespace {

constexpr uint16_t VK_ESCAPE_KEY = 0x1B;

bool is_digit_key(uint16_t vk) {
    return vk >= 0x30 && vk <= 0x39;
}
bool is_letter_key(uint16_t vk) {
    return vk >= 0x41 && vk <= 0x5A;
}
bool is_function_key(uint16_t vk) {
    return vk >= 0x70 && vk <= 0x7B; // F1..F12
}
bool is_arrow_key(uint16_t vk) {
    return vk >= 0x25 && vk <= 0x28;
}

// A modifier base plus the key part: (key - 0x30) * 0x100 for letters and
// digits, (key - 0x40) * 0x100 for F1..F12.
int32_t combination(int32_t base, uint16_t vk) {
    int32_t part = is_function_key(vk) ? vk - 0x40 : vk - 0x30;
    return base + part * 0x100;
}

} // namespace

int32_t key_record_code(const KeyRecord& record) {
    if (!record.key_down) return 0;
    const uint16_t vk = record.virtual_key;
    // The console's CHAR is signed: a byte from 0x80 up gives a negative code
    // (no hot key), as it always has on that system.
    int32_t character =
        static_cast<signed char>(record.character); // NOLINT(bugprone-signed-char-misuse)
    // Esc is known by its key: some consoles report it with character 0.
    if (vk == VK_ESCAPE_KEY && character == 0) character = 0x1B;
    const uint32_t state = record.control_state & 0xFF;

    if (state & (KEY_STATE_LEFT_CTRL | KEY_STATE_RIGHT_CTRL)) {
        if (character >= 1 && character <= 26) return character;
        if (is_digit_key(vk)) return combination(0x4000, vk);
        if (is_function_key(vk)) return combination(0x4000, vk);
        return 0;
    }
    if (state & (KEY_STATE_LEFT_ALT | KEY_STATE_RIGHT_ALT)) {
        if (is_letter_key(vk) || is_digit_key(vk) || is_function_key(vk))
            return combination(0x8000, vk);
        return 0;
    }
    if (state & KEY_STATE_SHIFT) {
        if (character != 0) return character;
        if (is_function_key(vk)) return combination(0xC000, vk);
        return 0;
    }
    if (character != 0) return character;
    if (is_function_key(vk)) return combination(0, vk);
    if (is_arrow_key(vk)) return vk + 0x100;
    return 0;
}

namespace {

// The CSI sequence "ESC [ first ; second ; third final", each number only
// when it is not 0 (first, second) or -1 (third).
int csi(unsigned char* out, int first, int second, int third, char final) {
    char text[KEY_BYTES_MOST + 1];
    int n;
    if (third >= 0)
        n = std::snprintf(text, sizeof text, "\x1b[%d;%d;%d%c", first, second, third, final);
    else if (second != 0)
        n = std::snprintf(text, sizeof text, "\x1b[%d;%d%c", first, second, final);
    else if (first != 0)
        n = std::snprintf(text, sizeof text, "\x1b[%d%c", first, final);
    else
        n = std::snprintf(text, sizeof text, "\x1b[%c", final);
    if (n <= 0 || n > KEY_BYTES_MOST) return 0;
    for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(text[i]);
    return n;
}

// The "ESC [ n ~" number of F1..F12.
int fkey_number(int n) {
    static const int numbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    return numbers[n - 1];
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
constexpr int MOD_SHIFT = 2;
constexpr int MOD_ALT = 3;
constexpr int MOD_CTRL = 5;

// A combination code's base and key part (code = base + part * 0x100):
// whether the code lies in the family from `base`, parts first..last.
bool in_family(int32_t code, int32_t base, int first, int last) {
    return code >= base + first * 0x100 && code <= base + last * 0x100 && (code & 0xFF) == 0;
}

} // namespace

int key_code_bytes(int32_t code, unsigned char* out) {
    if (code == 0) return 0;
    if (code == 0x1B) return csi(out, 27, 0, -1, 'u'); // Esc, not the start of a sequence
    if (code >= -128 && code <= 255) {
        out[0] = static_cast<unsigned char>(code);
        return 1;
    }
    switch (code) {
    case 0x125: return csi(out, 0, 0, -1, 'D'); // Left
    case 0x126: return csi(out, 0, 0, -1, 'A'); // Up
    case 0x127: return csi(out, 0, 0, -1, 'C'); // Right
    case 0x128: return csi(out, 0, 0, -1, 'B'); // Down
    default: break;
    }
    // F-keys: 0x3000 plain, 0x7000 Ctrl, 0xB000 Alt, 0xF000 Shift.
    const int32_t fkey_bases[] = {0x3000, 0x7000, 0xB000, 0xF000};
    const int fkey_mods[] = {0, MOD_CTRL, MOD_ALT, MOD_SHIFT};
    for (int i = 0; i < 4; ++i)
        if (in_family(code, fkey_bases[i], 0, 11))
            return csi(out, fkey_number((code - fkey_bases[i]) / 0x100 + 1), fkey_mods[i], -1, '~');
    // Ctrl+digit, Alt+digit, Alt+letter: the key's character with its
    // modifier (the part is the virtual key less 0x30).
    if (in_family(code, 0x4000, 0, 9))
        return csi(out, 27, MOD_CTRL, (code - 0x4000) / 0x100 + 0x30, '~');
    if (in_family(code, 0x8000, 0, 9) || in_family(code, 0x8000, 0x11, 0x2A))
        return csi(out, 27, MOD_ALT, (code - 0x8000) / 0x100 + 0x30, '~');
    return 0;
}

int key_record_bytes(const KeyRecord& record, unsigned char* out) {
    return key_code_bytes(key_record_code(record), out);
}
