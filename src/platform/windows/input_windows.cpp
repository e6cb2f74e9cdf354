// Keyboard input on a Windows console: the console's input records become
// the bytes a terminal sends for the same keys (the record table and its
// byte form in key_records.cpp), so that the key reader decodes one form on
// every system. All the records waiting are read in one call into a small
// queue and turned into bytes in order (every console call is a round trip
// to the console host, which under wine is another process); a key's bytes
// are handed out whole, never split between two reads. The key thread
// blocks on the input handle and a wake-up event together. Processed input
// stays on, so the console itself handles Ctrl+C.
//
// Input that is not a console (a pipe or a file) is read as bytes as they
// come. A pipe cannot be waited on or read without blocking, so a thread of
// its own reads it into a fixed buffer and signals an event; the key thread
// waits on that event. Only the writer's end (a broken pipe, or a read of
// zero bytes) ends the input.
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

// Console records read but not handed out yet (the thread that owns the
// keyboard only).
constexpr DWORD RECORD_QUEUE = 64;
INPUT_RECORD records[RECORD_QUEUE];
DWORD record_count = 0;
DWORD record_next = 0;
// The bytes of the key taken from the queue that did not fit into the last
// read (the thread that owns the keyboard only).
unsigned char key_bytes[KEY_BYTES_MOST];
int key_bytes_length = 0;

HANDLE wake() {
    static HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return event;
}

// Bytes from a pipe or a file, read by the reader thread.
struct PipeInput {
    CRITICAL_SECTION lock;
    HANDLE has_data = nullptr; // manual reset: set while bytes wait or the input has ended
    HANDLE has_room = nullptr; // auto reset: the key thread took bytes
    unsigned char buffer[4096];
    DWORD length = 0;
    bool ended = false;
} pipe_input;

// Whether a failed read means that the input has ended for good.
bool read_ends_input(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ||
           error == ERROR_INVALID_HANDLE || error == ERROR_NO_DATA;
}

DWORD WINAPI read_pipe_input(LPVOID) {
    unsigned char chunk[1024];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(input_handle, chunk, sizeof chunk, &n, nullptr)) {
            if (read_ends_input(GetLastError())) break;
            Sleep(10); // anything else passes: wait and read again
            continue;
        }
        if (n == 0) break; // the end of a file, or a pipe's writer ended it
        for (DWORD done = 0; done < n;) {
            EnterCriticalSection(&pipe_input.lock);
            DWORD take = sizeof pipe_input.buffer - pipe_input.length;
            if (take > n - done) take = n - done;
            CopyMemory(pipe_input.buffer + pipe_input.length, chunk + done, take);
            pipe_input.length += take;
            done += take;
            if (pipe_input.length > 0) SetEvent(pipe_input.has_data);
            LeaveCriticalSection(&pipe_input.lock);
            if (done < n) WaitForSingleObject(pipe_input.has_room, INFINITE);
        }
    }
    EnterCriticalSection(&pipe_input.lock);
    pipe_input.ended = true;
    SetEvent(pipe_input.has_data);
    LeaveCriticalSection(&pipe_input.lock);
    return 0;
}

void decide_input() {
    if (input_is_console >= 0) return;
    input_handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    input_is_console = GetConsoleMode(input_handle, &mode) ? 1 : 0;
    if (input_is_console == 1) return;
    InitializeCriticalSection(&pipe_input.lock);
    pipe_input.has_data = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    pipe_input.has_room = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE reader = CreateThread(nullptr, 0, read_pipe_input, nullptr, 0, nullptr);
    if (reader == nullptr) {
        pipe_input.ended = true;
        SetEvent(pipe_input.has_data);
    } else {
        CloseHandle(reader);
    }
}

// The bytes of the next record that makes a key, from the queue and then
// from the console, into key_bytes: true when there are some, false when no
// key waits.
bool next_record_bytes() {
    for (;;) {
        while (record_next < record_count) {
            const INPUT_RECORD& record = records[record_next++];
            if (record.EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
            KeyRecord fields = {key.bKeyDown != 0, key.wVirtualKeyCode, key.uChar.AsciiChar,
                                static_cast<uint32_t>(key.dwControlKeyState)};
            key_bytes_length = key_record_bytes(fields, key_bytes);
            if (key_bytes_length > 0) return true; // the records behind it stay queued
        }
        record_next = record_count = 0;
        // The input handle is signalled while records wait (a look at it is
        // a request to the system, not a call to the console host). The
        // read then returns the records there, up to the queue's size; it
        // cannot block, as every reader holds the keyboard.
        if (WaitForSingleObject(input_handle, 0) != WAIT_OBJECT_0) return false;
        DWORD read = 0;
        if (!ReadConsoleInputA(input_handle, records, RECORD_QUEUE, &read) || read == 0)
            return false;
        record_count = read;
    }
}

// The bytes of the keys waiting on the console, whole keys only, as many as
// fit. A key that does not fit stays in key_bytes, and the records behind it
// in the queue, for the next read: the reader reads again before it waits
// while the decoder still gives keys, and an empty decoder has room for any
// key.
int console_key_bytes(unsigned char* buffer, int capacity) {
    int n = 0;
    for (;;) {
        if (key_bytes_length > 0) {
            if (key_bytes_length > capacity - n) break;
            CopyMemory(buffer + n, key_bytes, static_cast<DWORD>(key_bytes_length));
            n += key_bytes_length;
            key_bytes_length = 0;
        }
        if (!next_record_bytes()) break;
    }
    return n;
}

// Bytes from input that is not a console, without blocking.
int pipe_key_bytes(unsigned char* buffer, int capacity) {
    EnterCriticalSection(&pipe_input.lock);
    DWORD n = pipe_input.length < static_cast<DWORD>(capacity) ? pipe_input.length
                                                               : static_cast<DWORD>(capacity);
    CopyMemory(buffer, pipe_input.buffer, n);
    MoveMemory(pipe_input.buffer, pipe_input.buffer + n, pipe_input.length - n);
    pipe_input.length -= n;
    bool ended = pipe_input.ended && pipe_input.length == 0;
    if (pipe_input.length == 0 && !pipe_input.ended) ResetEvent(pipe_input.has_data);
    LeaveCriticalSection(&pipe_input.lock);
    if (n > 0) SetEvent(pipe_input.has_room);
    if (n == 0 && ended) {
        input_ended = true;
        return -1;
    }
    return static_cast<int>(n);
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

int plat_key_read(unsigned char* buffer, int capacity) {
    decide_input();
    if (input_ended) return -1;
    if (capacity <= 0) return 0;
    return input_is_console == 1 ? console_key_bytes(buffer, capacity)
                                 : pipe_key_bytes(buffer, capacity);
}

int plat_key_wait(int timeout_ms) {
    decide_input();
    DWORD limit = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
    if (input_ended) {
        WaitForSingleObject(wake(), limit);
        return 0;
    }
    HANDLE handles[2] = {wake(), input_is_console == 1 ? input_handle : pipe_input.has_data};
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
