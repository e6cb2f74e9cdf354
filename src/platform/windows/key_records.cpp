#include "platform/windows/key_records.h"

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
