// Keyboard input on a Windows console: the console's input records, one at a
// time, through the key-record table. The key thread blocks on the input
// handle and a wake-up event together. Processed input stays on, so the
// console itself handles Ctrl+C.
//
// Input that is not a console (a pipe or a file) is read as bytes, like a
// terminal's, and goes through the key decoder.
#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/key_records.h"

namespace {

HANDLE input_handle = nullptr;
DWORD saved_mode = 0;
bool mode_saved = false;
int input_is_console = -1; // decided by plat_key_init
bool input_ended = false;  // touched only by the thread that owns the keyboard

// The input mode without line input, echo, window and mouse events.
constexpr DWORD RAW_MODE_CLEARED = 0x1E;

HANDLE wake() {
    static HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return event;
}

void decide_input() {
    if (input_is_console >= 0) return;
    input_handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    input_is_console = GetConsoleMode(input_handle, &mode) ? 1 : 0;
}

} // namespace

void plat_key_init() {
    wake();
    decide_input();
    if (input_is_console != 1) return;
    DWORD mode = 0;
    GetConsoleMode(input_handle, &mode);
    saved_mode = mode;
    mode_saved = true;
    SetConsoleMode(input_handle, mode & ~RAW_MODE_CLEARED);
}

void plat_key_restore() {
    if (mode_saved) SetConsoleMode(input_handle, saved_mode);
}

int plat_key_read_code(int32_t* code) {
    decide_input();
    if (input_is_console != 1) return PLAT_KEY_BYTES;
    if (input_ended) return -1;
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(input_handle, &waiting)) return 0;
    for (DWORD i = 0; i < waiting; ++i) {
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputA(input_handle, &record, 1, &read)) return 0;
        if (read != 1 || record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        KeyRecord fields = {key.bKeyDown != 0, key.wVirtualKeyCode, key.uChar.AsciiChar,
                            static_cast<uint32_t>(key.dwControlKeyState)};
        int32_t found = key_record_code(fields);
        if (found != 0) {
            *code = found; // the records behind it stay queued
            return 1;
        }
    }
    return 0;
}

// Bytes from input that is not a console, without blocking.
int plat_key_read(unsigned char* buffer, int capacity) {
    decide_input();
    if (input_is_console == 1) return 0;
    if (input_ended) return -1;
    DWORD available = 0;
    if (GetFileType(input_handle) == FILE_TYPE_PIPE) {
        if (!PeekNamedPipe(input_handle, nullptr, 0, nullptr, &available, nullptr)) {
            input_ended = true; // the writer has gone
            return -1;
        }
        if (available == 0) return 0;
    }
    DWORD want = static_cast<DWORD>(capacity);
    if (available > 0 && available < want) want = available;
    DWORD read = 0;
    if (!ReadFile(input_handle, buffer, want, &read, nullptr) || read == 0) {
        input_ended = true;
        return -1;
    }
    return static_cast<int>(read);
}

int plat_key_wait(int timeout_ms) {
    decide_input();
    DWORD limit = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
    if (input_is_console != 1 || input_ended) {
        // A pipe cannot be waited on together with an event: look again
        // after a short while, or at once when woken.
        if (!input_ended && (limit == INFINITE || limit > 10)) limit = 10;
        WaitForSingleObject(wake(), limit);
        return input_ended ? 0 : 1;
    }
    HANDLE handles[2] = {wake(), input_handle};
    DWORD r = WaitForMultipleObjects(2, handles, FALSE, limit);
    return r == WAIT_OBJECT_0 + 1 ? 1 : 0;
}

void plat_key_wake() {
    SetEvent(wake());
}

bool plat_in_is_terminal() {
    decide_input();
    return input_is_console == 1;
}
