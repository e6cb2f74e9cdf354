// Fuzzes the key decoder with arbitrary byte streams. The input is cut into
// chunks; the byte before each chunk says how many bytes follow and how far
// the clock moves, so the lone-Esc timing is driven by the input, not by a
// real clock. Checked: only valid key codes; never more codes than bytes
// taken in (each byte ends in one code at most); the Esc wait bounded.
//
// The same input, read three bytes at a time, is also a run of Windows
// console key records (key-down and modifier bits, virtual key, character):
// the bytes the Windows back end hands the key reader for them decode, in
// one stream and without any wait, to the codes of the record table, in
// order (DEL as Backspace).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "keyboard/key_decoder.h"
#include "platform/windows/key_records.h"

namespace {

void check_records(const uint8_t* data, size_t size) {
    KeyDecoder d;
    key_decoder_reset(&d);
    const uint32_t now = 5000;
    KeyCode expected[KEY_QUEUE_SIZE];
    int expected_count = 0, expected_next = 0;
    auto drain = [&] {
        int wait = 0;
        for (KeyCode code; (code = key_decoder_next(&d, now, &wait)) != 0;) {
            if (expected_next >= expected_count || code != expected[expected_next++]) abort();
        }
        if (wait != -1 || d.length != 0) abort(); // a key's bytes are complete
        if (expected_next != expected_count) abort();
        expected_count = expected_next = 0;
    };
    for (size_t i = 0; i + 3 <= size; i += 3) {
        uint8_t bits = data[i];
        KeyRecord record = {(bits & 1) != 0, data[i + 1], static_cast<char>(data[i + 2]),
                            static_cast<uint32_t>(bits >> 1)};
        unsigned char bytes[KEY_BYTES_MOST];
        int n = key_record_bytes(record, bytes);
        KeyCode code = key_record_code(record);
        if ((n == 0) != (code == 0) || n > KEY_BYTES_MOST) abort();
        if (n == 0) continue;
        if (key_decoder_room(&d) < n || expected_count == KEY_QUEUE_SIZE) drain();
        key_decoder_feed(&d, bytes, n, now);
        expected[expected_count++] = code == 0x7F ? KEY_BACKSPACE : code;
    }
    drain();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_records(data, size);
    KeyDecoder d;
    key_decoder_reset(&d);
    uint32_t now = 0xFFFFFF00u; // close to the wrap of the 32-bit clock
    size_t i = 0;
    size_t bytes_taken = 0, codes = 0;
    while (i < size) {
        uint8_t control = data[i++];
        int count = control & 0x0F;
        now += static_cast<uint32_t>(control >> 4) * 7u; // 0..105 ms
        if (count > static_cast<int>(size - i)) count = static_cast<int>(size - i);
        int room = key_decoder_room(&d);
        if (room < 0 || room > KEY_QUEUE_SIZE) abort();
        key_decoder_feed(&d, data + i, count, now);
        bytes_taken += static_cast<size_t>(count < room ? count : room); // the rest is refused
        i += static_cast<size_t>(count);
        if (control == 0xFF) d.ended = true;
        int wait = 0;
        for (int guard = 0; guard <= KEY_QUEUE_SIZE; ++guard) {
            KeyCode code = key_decoder_next(&d, now, &wait);
            if (code == 0) break;
            bool character = code >= -128 && code <= 255;
            bool special = code >= 0x125 && code <= 0x128;
            bool combination = code >= 0x3000 && code <= 0xFB00 && (code & 0xFF) == 0;
            if (!character && !special && !combination) abort();
            if (++codes > bytes_taken) abort();   // more codes than bytes
            if (guard == KEY_QUEUE_SIZE) abort(); // more codes than the queue holds
        }
        if (wait > static_cast<int>(ESC_WAIT_MS)) abort();
    }
    return 0;
}
