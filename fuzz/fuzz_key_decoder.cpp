// Fuzzes the key decoder with arbitrary byte streams. The input is cut into
// chunks; the byte before each chunk says how many bytes follow and how far
// the clock moves, so the lone-Esc timing is driven by the input, not by a
// real clock. Checked: only valid key codes; never more codes than bytes
// taken in (each byte ends in one code at most); the Esc wait bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "keyboard/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
