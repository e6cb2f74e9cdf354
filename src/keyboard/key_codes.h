// Key codes: 0 no key; a character as its byte taken as a signed 8-bit value;
// codes of 256 and more for function keys, arrows and combinations.
#pragma once

#include <cstdint>

using KeyCode = int32_t;

constexpr KeyCode KEY_BACKSPACE = 8;
constexpr KeyCode KEY_ENTER = 13;
constexpr KeyCode KEY_ESC = 27;

constexpr KeyCode KEY_LEFT = 0x125;
constexpr KeyCode KEY_UP = 0x126;
constexpr KeyCode KEY_RIGHT = 0x127;
constexpr KeyCode KEY_DOWN = 0x128;

// Modifier bases: plain F-keys 0x3000, Ctrl 0x4000, Alt 0x8000, Shift 0xC000.
constexpr KeyCode fkey(int n) {
    return 0x3000 + (n - 1) * 0x100;
}
constexpr KeyCode ctrl_fkey(int n) {
    return 0x7000 + (n - 1) * 0x100;
}
constexpr KeyCode alt_fkey(int n) {
    return 0xB000 + (n - 1) * 0x100;
}
constexpr KeyCode shift_fkey(int n) {
    return 0xF000 + (n - 1) * 0x100;
}
constexpr KeyCode alt_letter(char upper) {
    return 0x9100 + (upper - 'A') * 0x100;
}
constexpr KeyCode alt_digit(int d) {
    return 0x8000 + d * 0x100;
}
constexpr KeyCode ctrl_digit(int d) {
    return 0x4000 + d * 0x100;
}
