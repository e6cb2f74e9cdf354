// What one console input record gives: the table that turns a Windows key
// event into the terminal's key code, and the bytes a terminal sends for
// that key, which is what the back end hands to the key reader (so that the
// keys of every system go through one decoder). Pure logic over the fields
// of the record that matter, so that it is tested on every system.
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

// The longest sequence key_code_bytes writes.
constexpr int KEY_BYTES_MOST = 12;

// The bytes that the key decoder turns back into `code` (a code that
// key_record_code gives), as an xterm sends them: a character as its byte,
// F-keys and arrows as CSI sequences with xterm's modifier parameter, and
// the characters with Ctrl or Alt, and Esc itself, as CSI 27;m;c~ and CSI
// 27u, which stand alone (a lone ESC would wait for what follows). DEL,
// which no key of a Windows console gives without Ctrl, is Backspace there
// as everywhere. Returns how many bytes were written to `out` (room for
// KEY_BYTES_MOST), 0 for code 0.
int key_code_bytes(int32_t code, unsigned char* out);

// The bytes of a record: key_code_bytes(key_record_code(record), out).
int key_record_bytes(const KeyRecord& record, unsigned char* out);
