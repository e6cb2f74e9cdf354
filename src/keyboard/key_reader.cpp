#include "keyboard/key_reader.h"

#include <atomic>
#include <mutex>

#include "core/console.h"
#include "keyboard/key_decoder.h"
#include "platform/platform.h"

namespace {

// Keys read between a script's lines that were not meant for the script
// runner: handed out first by read_key, in the order they came.
constexpr int HELD_KEYS = 64;

// The console's input; a process has one keyboard, so one of these.
//   lock          taken by KeyboardOwner: by the key thread for each key, by a
//                 prompt's thread for its whole line. Recursive because
//                 read_line holds it while read_key takes it again.
//   decoder, held, held_count
//                 read and written only under lock.
//   next_wait_ms  written under lock by whoever reads a key; read without it
//                 by wait_for_key (the key thread's wait, which must not hold
//                 the keyboard while it sleeps).
//   input_ended   set under lock when the input ends for good; read without
//                 it by key_input_ended from any thread.
struct Keyboard {
    std::recursive_mutex lock;
    KeyDecoder decoder;
    KeyCode held[HELD_KEYS];
    int held_count = 0;
    std::atomic<int> next_wait_ms{-1};
    std::atomic<bool> input_ended{false};
};

Keyboard keyboard;

KeyCode read_new_key();
} // namespace

KeyboardOwner::KeyboardOwner() {
    keyboard.lock.lock();
}
KeyboardOwner::~KeyboardOwner() {
    keyboard.lock.unlock();
}

void init_key_input() {
    KeyboardOwner owner;
    key_decoder_reset(&keyboard.decoder);
    keyboard.held_count = 0;
    keyboard.next_wait_ms = -1;
    keyboard.input_ended = false;
    plat_key_init();
}

KeyCode read_key() {
    KeyboardOwner owner;
    if (keyboard.held_count > 0) {
        KeyCode code = keyboard.held[0];
        for (int i = 1; i < keyboard.held_count; ++i) keyboard.held[i - 1] = keyboard.held[i];
        --keyboard.held_count;
        keyboard.next_wait_ms = 0;
        return code;
    }
    return read_new_key();
}

KeyCode take_stop_key() {
    KeyboardOwner owner;
    while (keyboard.held_count < HELD_KEYS) {
        KeyCode code = read_new_key();
        if (code == 0) return 0;
        if (code == KEY_ESC || code == alt_letter('X')) return code;
        keyboard.held[keyboard.held_count++] = code;
    }
    return 0;
}

KeyCode take_key_among(const KeyCode* wanted, int count) {
    KeyboardOwner owner;
    auto is_wanted = [&](KeyCode code) {
        for (int k = 0; k < count; ++k)
            if (wanted[k] == code) return true;
        return false;
    };
    for (int i = 0; i < keyboard.held_count; ++i) {
        if (!is_wanted(keyboard.held[i])) continue;
        KeyCode code = keyboard.held[i];
        for (int j = i + 1; j < keyboard.held_count; ++j) keyboard.held[j - 1] = keyboard.held[j];
        --keyboard.held_count;
        return code;
    }
    while (keyboard.held_count < HELD_KEYS) {
        KeyCode code = read_new_key();
        if (code == 0) return 0;
        if (is_wanted(code)) return code;
        keyboard.held[keyboard.held_count++] = code;
    }
    return 0;
}

bool quit_key_waiting() {
    KeyboardOwner owner;
    for (int i = 0; i < keyboard.held_count; ++i)
        if (keyboard.held[i] == alt_letter('X')) return true;
    return false;
}

namespace {

KeyCode read_new_key() {
    unsigned char bytes[KEY_QUEUE_SIZE];
    int room = key_decoder_room(&keyboard.decoder);
    if (room > 0 && !keyboard.decoder.ended) {
        int n = plat_key_read(bytes, room);
        if (n > 0) key_decoder_feed(&keyboard.decoder, bytes, n, plat_tick_ms());
        if (n < 0) {
            keyboard.decoder.ended = true;
            keyboard.input_ended = true;
        }
    }
    int wait_ms = -1;
    KeyCode code = key_decoder_next(&keyboard.decoder, plat_tick_ms(), &wait_ms);
    keyboard.next_wait_ms = code != 0 ? 0 : wait_ms;
    return code;
}

} // namespace

void wait_for_key(int timeout_ms) {
    int pending = keyboard.next_wait_ms;
    if (pending == 0) return;
    if (pending > 0 && (timeout_ms < 0 || pending < timeout_ms)) timeout_ms = pending;
    plat_key_wait(timeout_ms);
}

bool key_input_ended() {
    return keyboard.input_ended;
}

char* read_line(char* buffer, size_t capacity) {
    KeyboardOwner owner;
    size_t length = 0;
    for (;;) {
        KeyCode code = read_key();
        if (code == 0) {
            if (key_input_ended() && keyboard.decoder.length == 0) break;
            wait_for_key(-1);
            continue;
        }
        if (code == alt_letter('X')) {
            // Quits as everywhere: kept for the key thread, the line ends empty.
            for (int i = keyboard.held_count; i > 0; --i) keyboard.held[i] = keyboard.held[i - 1];
            if (keyboard.held_count < HELD_KEYS) ++keyboard.held_count;
            keyboard.held[0] = code;
            keyboard.next_wait_ms = 0;
            length = 0;
            break;
        }
        if (static_cast<uint32_t>(code) > 255) continue;
        if (code == KEY_ENTER) break;
        if (code == KEY_BACKSPACE) {
            if (length > 0) {
                --length;
                con_text("\b \b");
            }
            continue;
        }
        if (length + 1 >= capacity) continue; // full: only Backspace and Enter act
        buffer[length++] = static_cast<char>(code);
        con_printf("%c", static_cast<char>(code));
    }
    if (capacity > 0) buffer[length < capacity ? length : capacity - 1] = 0;
    return length > 0 ? buffer : nullptr;
}
