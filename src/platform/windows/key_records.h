// The key code of one console input record: the table that turns a Windows
// key event into the terminal's key code. Pure logic over the fields of the
// record that matter, so that it is tested on every system.
#pragma once

#include <cstdint>

// The fields of a KEY_EVENT_RECORD that decide the code. The repeat count and
// the scan code are not looked at: one record gives at most one code.
struct KeyRecord {
    bool key_down;          // bKeyDown
    uint16_t virtual_key;   // wVirtualKeyCode
    char character;         // uChar.AsciiChar, in the console's code page
    uint32_t control_state; // dwControlKeyState
};

// Control-key state bits of the record (the Windows values).
constexpr uint32_t KEY_STATE_RIGHT_ALT = 0x01;
constexpr uint32_t KEY_STATE_LEFT_ALT = 0x02;
constexpr uint32_t KEY_STATE_RIGHT_CTRL = 0x04;
constexpr uint32_t KEY_STATE_LEFT_CTRL = 0x08;
constexpr uint32_t KEY_STATE_SHIFT = 0x10;

// The key code of a key-down record; 0 when the record gives none (a key
// release, a key of no class of its modifier row, a modifier alone).
int32_t key_record_code(const KeyRecord& record);
