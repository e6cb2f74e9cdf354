// The key decoder: byte sequences a terminal sends, and the key codes they
// give, including the lone-Esc timing and sequences dropped whole.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "keyboard/key_decoder.h"

namespace {

// Feeds all bytes at clock 1000 and collects every code, letting the clock
// run past the Esc wait only at the end.
std::vector<KeyCode> decode_all(const std::string& bytes, uint32_t later = 1000 + ESC_WAIT_MS) {
    // Each drain loop ends at the first 0 from key_decoder_next, meaning nothing is ready. At
    // clock 1000 a trailing lone Esc stays held, so it comes only from the second loop at `later`.
    // For example, "lone esc" gives nothing in the first loop and 27 in the second.
    KeyDecoder d;
    key_decoder_reset(&d);
    key_decoder_feed(&d, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<int>(bytes.size()), 1000);
    std::vector<KeyCode> codes;
    // The wait value is written by key_decoder_next but not checked here; the LoneEsc tests check
    // it.
    int wait = 0;
    for (KeyCode c; (c = key_decoder_next(&d, 1000, &wait)) != 0;) codes.push_back(c);
    for (KeyCode c; (c = key_decoder_next(&d, later, &wait)) != 0;) codes.push_back(c);
    return codes;
}

// PrintTo prints only the name, so a failing case is reported by its name instead of by its raw
// bytes.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<KeyCode> codes;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, DecodesSequence) {
    const Case& c = GetParam();
    EXPECT_EQ(decode_all(c.bytes), c.codes) << c.name;
}

// Bytes above 0x7f come back as negative codes, so 0xe9 gives -23. Sequences the decoder does not
// know are dropped whole, up to and including their final byte, so only the key after them shows.
// Literals such as "\x1b" "a" are split because a hex escape would otherwise take the following
// hex digit into itself.
const Case cases[] = {
    {"letter", "a", {'a'}},
    {"enter", "\r", {13}},
    {"delete is backspace", "\x7f", {8}},
    {"ctrl-h is backspace", "\x08", {8}},
    {"tab", "\t", {9}},
    {"ctrl-a", "\x01", {1}},
    {"ctrl-z", "\x1a", {26}},
    {"ctrl-backslash", "\x1c", {28}},
    {"tilde", "~", {'~'}},
    {"nul gives nothing", std::string("\0", 1), {}},
    {"high byte is negative", "\xe9", {-23}},
    {"utf-8 bytes one by one", "\xc3\xa9", {-61, -87}},
    {"lone esc", "\x1b", {27}},
    {"alt-a",
     "\x1b"
     "a",
     {0x9100}},
    {"alt-z upper", "\x1bZ", {0xAA00}},
    {"alt-x", "\x1bx", {0xA800}},
    {"alt-0",
     "\x1b"
     "0",
     {0x8000}},
    {"alt-9",
     "\x1b"
     "9",
     {0x8900}},
    {"ctrl-alt-a", "\x1b\x01", {1}},
    {"esc + other byte dropped", "\x1b!", {}},
    {"esc + delete dropped",
     "\x1b\x7f"
     "a",
     {'a'}},
    {"f1 ss3", "\x1bOP", {0x3000}},
    {"f4 ss3", "\x1bOS", {0x3300}},
    {"f1 tilde", "\x1b[11~", {0x3000}},
    {"f4 tilde", "\x1b[14~", {0x3300}},
    {"f1 linux", "\x1b[[A", {0x3000}},
    {"f5 linux", "\x1b[[E", {0x3400}},
    {"f5", "\x1b[15~", {0x3400}},
    {"f6", "\x1b[17~", {0x3500}},
    {"f7", "\x1b[18~", {0x3600}},
    {"f8", "\x1b[19~", {0x3700}},
    {"f9", "\x1b[20~", {0x3800}},
    {"f10", "\x1b[21~", {0x3900}},
    {"f11", "\x1b[23~", {0x3A00}},
    {"f12", "\x1b[24~", {0x3B00}},
    {"shift-f1", "\x1b[1;2P", {0xF000}},
    {"ctrl-f12", "\x1b[24;5~", {0x7B00}},
    {"ctrl-f6", "\x1b[17;5~", {0x7500}},
    {"alt-f10", "\x1b[21;3~", {0xB900}},
    {"meta-f2 counts as alt", "\x1b[12;9~", {0xB100}},
    {"ctrl+alt-f5: ctrl wins", "\x1b[15;7~", {0x7400}},
    {"alt+shift-f9: alt wins", "\x1b[20;4~", {0xB800}},
    {"alt by esc prefix f9", "\x1b\x1b[20~", {0xB800}},
    {"alt by esc prefix f2 ss3", "\x1b\x1bOQ", {0xB100}},
    {"arrow up", "\x1b[A", {0x126}},
    {"arrow down ss3", "\x1bOB", {0x128}},
    {"arrow right", "\x1b[C", {0x127}},
    {"arrow left", "\x1b[D", {0x125}},
    {"ctrl arrow dropped",
     "\x1b[1;5A"
     "x",
     {'x'}},
    {"home dropped", "\x1b[H", {}},
    {"delete key dropped", "\x1b[3~", {}},
    {"page up dropped",
     "\x1b[5~"
     "q",
     {'q'}},
    {"unknown csi dropped whole",
     "\x1b[?1;2$x"
     "k",
     {'k'}},
    {"bracketed paste marks dropped", "\x1b[200~hi\x1b[201~", {'h', 'i'}},
    {"modifyOtherKeys ctrl-5", "\x1b[27;5;53~", {0x4500}},
    {"csi-u ctrl-0", "\x1b[48;5u", {0x4000}},
    {"csi-u alt-c", "\x1b[99;3u", {0x9300}},
    {"csi-u ctrl-a", "\x1b[97;5u", {1}},
    {"two keys in a row", "ab\x1b[19~c", {'a', 'b', 0x3700, 'c'}},
    {"esc esc", "\x1b\x1b", {27, 27}},
    {"esc O alone is alt-o", "\x1bO", {0x9F00}},
    {"unfinished csi dropped", "\x1b[1;", {}},
    {"csi broken by control byte", "\x1b[1\r", {13}},
};

// Test parameter names may hold only letters, digits and underscores, so every other character
// becomes '_'. For example, "ctrl+alt-f5: ctrl wins" becomes "ctrl_alt_f5__ctrl_wins".
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTable, ::testing::ValuesIn(cases), case_name);

// A lone Esc fed at clock 1000: whether it is a key of its own is decided
// when the wait is over or the input has ended.
class LoneEsc : public ::testing::Test {
  protected:
    // Each test starts with one Esc already in the queue.
    void SetUp() override { feed_lone_esc(); }
    // Resets before feeding, so the table test can call this once per row and start from the same
    // state each time.
    void feed_lone_esc() {
        key_decoder_reset(&d);
        const unsigned char esc = 0x1b;
        key_decoder_feed(&d, &esc, 1, 1000);
    }
    KeyDecoder d;
    // Starts at -1 so a test can see that key_decoder_next wrote a new value.
    int wait = -1;
};

TEST_F(LoneEsc, WaitsForFollowingBytes) {
    // Ten ms after the Esc nothing is decided yet, and wait reports the ms left: 1050 - 1010 = 40.
    EXPECT_EQ(key_decoder_next(&d, 1010, &wait), 0);
    EXPECT_EQ(wait, 40);
    // The rest of an F8 sequence arrives in time: one F8, no Esc.
    const unsigned char rest[] = {'[', '1', '9', '~'};
    key_decoder_feed(&d, rest, 4, 1030);
    // The rest of the sequence arrives at 1030, before the 1050 deadline, so it joins the held Esc
    // into one F8 (0x3700).
    EXPECT_EQ(key_decoder_next(&d, 1030, &wait), 0x3700);
    EXPECT_EQ(key_decoder_next(&d, 2000, &wait), 0);
    // With the queue empty there is nothing to wait for, which the decoder reports as -1.
    EXPECT_EQ(wait, -1);
}

TEST_F(LoneEsc, IsDecidedAfterTheWaitOrAtOnceWhenInputEnded) {
    // The deadline is inclusive. At 1049 the Esc is still held, and at 1050 it comes out as 27.
    // Once the input has ended, no wait applies even at 1000.
    const struct {
        const char* what;
        bool ended;
        uint32_t now;
        KeyCode code;
    } table[] = {
        {"just before the wait is over", false, 1049, 0},
        {"when the wait is over", false, 1050, 27},
        {"input ended", true, 1000, 27},
    };
    for (const auto& row : table) {
        feed_lone_esc();
        // Setting the flag directly stands for the end of input, without feeding any more bytes.
        d.ended = row.ended;
        EXPECT_EQ(key_decoder_next(&d, row.now, &wait), row.code) << row.what;
    }
}

// The feed fills the queue exactly: "ESC [" plus KEY_QUEUE_SIZE - 2 digits, a CSI that is never
// finished. key_decoder_next returns nothing and drops all of it, so the room goes from 0 back to
// KEY_QUEUE_SIZE.
TEST(KeyDecoder, FullQueueOfUnfinishedSequenceIsDropped) {
    KeyDecoder d;
    key_decoder_reset(&d);
    std::string junk = "\x1b[" + std::string(KEY_QUEUE_SIZE - 2, '1');
    key_decoder_feed(&d, reinterpret_cast<const unsigned char*>(junk.data()), KEY_QUEUE_SIZE, 1000);
    EXPECT_EQ(key_decoder_room(&d), 0);
    int wait = -1;
    EXPECT_EQ(key_decoder_next(&d, 1000, &wait), 0);
    EXPECT_EQ(key_decoder_room(&d), KEY_QUEUE_SIZE);
}

} // namespace
