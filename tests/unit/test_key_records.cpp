// The key-record table of the Windows console: which key code each key-down
// record gives, by modifier row and key class, and the bytes the back end
// hands to the key reader for it, which the key decoder turns back into that
// code.
#include <gtest/gtest.h>

#include <vector>

#include "keyboard/key_codes.h"
#include "keyboard/key_decoder.h"
#include "platform/windows/key_records.h"

namespace {

constexpr uint32_t NONE = 0;
constexpr uint32_t LCTRL = KEY_STATE_LEFT_CTRL;
constexpr uint32_t RCTRL = KEY_STATE_RIGHT_CTRL;
constexpr uint32_t LALT = KEY_STATE_LEFT_ALT;
constexpr uint32_t RALT = KEY_STATE_RIGHT_ALT;
constexpr uint32_t SHIFT = KEY_STATE_SHIFT;
constexpr uint32_t NUMLOCK = 0x20; // a state bit no row tests

struct RecordCase {
    const char* what;
    bool down;
    uint16_t vk;
    char character;
    uint32_t state;
    int32_t code;
};

const RecordCase CASES[] = {
    // no modifier
    {"plain letter", true, 'A', 'a', NONE, 'a'},
    {"digit", true, '5', '5', NONE, '5'},
    {"Enter", true, 0x0D, '\r', NONE, KEY_ENTER},
    {"Backspace", true, 0x08, '\b', NONE, KEY_BACKSPACE},
    {"Tab", true, 0x09, '\t', NONE, 9},
    {"Esc as Windows reports it", true, 0x1B, 0x1B, NONE, KEY_ESC},
    {"Esc with character 0 (wine)", true, 0x1B, 0, NONE, KEY_ESC},
    {"code-page character 0xE9", true, 0, static_cast<char>(0xE9), NONE, -23},
    {"F1", true, 0x70, 0, NONE, 0x3000},
    {"F8", true, 0x77, 0, NONE, fkey(8)},
    {"F12", true, 0x7B, 0, NONE, 0x3B00},
    {"Left", true, 0x25, 0, NONE, KEY_LEFT},
    {"Up", true, 0x26, 0, NONE, KEY_UP},
    {"Right", true, 0x27, 0, NONE, KEY_RIGHT},
    {"Down", true, 0x28, 0, NONE, KEY_DOWN},
    {"Home gives nothing", true, 0x24, 0, NONE, 0},
    {"Delete gives nothing", true, 0x2E, 0, NONE, 0},
    {"Shift alone gives nothing", true, 0x10, 0, SHIFT, 0},
    {"state bits outside the rows change nothing", true, 0x70, 0, NUMLOCK, 0x3000},
    // key releases
    {"release of a letter", false, 'A', 'a', NONE, 0},
    {"release of F8", false, 0x77, 0, NONE, 0},
    {"release of Alt+X", false, 'X', 'x', LALT, 0},
    // Ctrl
    {"Ctrl+A", true, 'A', 1, LCTRL, 1},
    {"Ctrl+Z (right Ctrl)", true, 'Z', 26, RCTRL, 26},
    {"Ctrl+5", true, '5', 0, LCTRL, 0x4500},
    {"Ctrl+0", true, '0', 0, LCTRL, ctrl_digit(0)},
    {"Ctrl+F1", true, 0x70, 0, LCTRL, 0x7000},
    {"Ctrl+F6", true, 0x75, 0, LCTRL, 0x7500},
    {"Ctrl+F12", true, 0x7B, 0, RCTRL, 0x7B00},
    {"Ctrl+arrow gives nothing", true, 0x25, 0, LCTRL, 0},
    {"Ctrl and Alt: the Ctrl rules", true, 0x70, 0, LCTRL | LALT, 0x7000},
    {"AltGr character: Ctrl rules drop it", true, 'Q', '@', LCTRL | RALT, 0},
    {"AltGr digit key: Ctrl digit", true, '2', '@', LCTRL | RALT, 0x4200},
    // Alt
    {"Alt+A", true, 'A', 'a', LALT, 0x9100},
    {"Alt+C", true, 'C', 'c', LALT, alt_letter('C')},
    {"Alt+X", true, 'X', 'x', LALT, 0xA800},
    {"Alt+Z (right Alt)", true, 'Z', 'z', RALT, 0xAA00},
    {"Alt+0", true, '0', '0', LALT, 0x8000},
    {"Alt+9", true, '9', '9', LALT, alt_digit(9)},
    {"Alt+F10", true, 0x79, 0, LALT, 0xB900},
    {"Alt+F2", true, 0x71, 0, LALT, alt_fkey(2)},
    {"Alt and Shift: the Alt rules", true, 'P', 'P', LALT | SHIFT, 0xA000},
    {"Alt+arrow gives nothing", true, 0x26, 0, LALT, 0},
    {"Alt+Enter gives nothing", true, 0x0D, '\r', LALT, 0},
    // Shift
    {"Shift letter is its character", true, 'A', 'A', SHIFT, 'A'},
    {"Shift digit is its character", true, '1', '!', SHIFT, '!'},
    {"Shift+F1", true, 0x70, 0, SHIFT, 0xF000},
    {"Shift+F12", true, 0x7B, 0, SHIFT, shift_fkey(12)},
    {"Shift+arrow gives nothing", true, 0x25, 0, SHIFT, 0},
};

// The codes the decoder makes of the bytes, at once: it never has to wait
// for what might follow.
std::vector<KeyCode> decode(const std::vector<unsigned char>& bytes) {
    KeyDecoder decoder;
    key_decoder_reset(&decoder);
    key_decoder_feed(&decoder, bytes.data(), static_cast<int>(bytes.size()), 1000);
    std::vector<KeyCode> codes;
    int wait_ms = 0;
    for (KeyCode code; (code = key_decoder_next(&decoder, 1000, &wait_ms)) != 0;)
        codes.push_back(code);
    EXPECT_EQ(wait_ms, -1) << "the decoder waits for more bytes";
    EXPECT_EQ(decoder.length, 0);
    return codes;
}

std::vector<unsigned char> bytes_of(KeyCode code) {
    unsigned char out[KEY_BYTES_MOST];
    int n = key_code_bytes(code, out);
    return std::vector<unsigned char>(out, out + n);
}

class KeyRecordTable : public ::testing::TestWithParam<RecordCase> {};

TEST_P(KeyRecordTable, GivesTheKeyCode) {
    const RecordCase& c = GetParam();
    KeyRecord record = {c.down, c.vk, c.character, c.state};
    EXPECT_EQ(key_record_code(record), c.code) << c.what;
}

TEST_P(KeyRecordTable, ItsBytesDecodeToTheKeyCode) {
    const RecordCase& c = GetParam();
    KeyRecord record = {c.down, c.vk, c.character, c.state};
    unsigned char out[KEY_BYTES_MOST];
    int n = key_record_bytes(record, out);
    std::vector<KeyCode> expected;
    if (c.code != 0) expected.push_back(c.code);
    EXPECT_EQ(decode(std::vector<unsigned char>(out, out + n)), expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Records, KeyRecordTable, ::testing::ValuesIn(CASES));

// Every code the table can give, followed by keys that would continue an
// escape sequence (a lone ESC, or "ESC O" for Alt+O, would take them in):
// each comes back as itself, and the key after it too.
TEST(KeyRecordBytes, EveryCodeOfTheTableStandsAlone) {
    std::vector<KeyCode> codes;
    for (int c = -128; c <= 126; ++c) // the console's characters are signed
        if (c != 0) codes.push_back(c);
    for (KeyCode c : {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN}) codes.push_back(c);
    for (int n = 1; n <= 12; ++n)
        for (KeyCode c : {fkey(n), ctrl_fkey(n), alt_fkey(n), shift_fkey(n)}) codes.push_back(c);
    for (int d = 0; d <= 9; ++d) {
        codes.push_back(ctrl_digit(d));
        codes.push_back(alt_digit(d));
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) codes.push_back(alt_letter(letter));
    for (KeyCode code : codes) {
        for (KeyCode next : {KeyCode{'P'}, KeyCode{'['}, KeyCode{'~'}, KEY_ESC}) {
            std::vector<unsigned char> bytes = bytes_of(code);
            ASSERT_FALSE(bytes.empty()) << code;
            ASSERT_LE(bytes.size(), static_cast<size_t>(KEY_BYTES_MOST));
            std::vector<unsigned char> after = bytes_of(next);
            bytes.insert(bytes.end(), after.begin(), after.end());
            EXPECT_EQ(decode(bytes), (std::vector<KeyCode>{code, next})) << std::hex << code;
        }
    }
}

// A DEL character, which no key of a Windows console gives without Ctrl,
// is Backspace, as from a terminal; no key gives no bytes.
TEST(KeyRecordBytes, DelIsBackspaceAndNoKeyIsNoBytes) {
    EXPECT_EQ(decode(bytes_of(0x7F)), std::vector<KeyCode>{KEY_BACKSPACE});
    EXPECT_TRUE(bytes_of(0).empty());
}

} // namespace
