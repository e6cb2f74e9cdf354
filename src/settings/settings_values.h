// The settings' values, defined once: what tavrel.ini holds, what the
// command line and the editors change, and what the file is written from.
// The shared record (settings_state.h) holds one of them under its lock;
// the file, the displays and the editors work on a copy taken out of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/shared_records.h" // SERVER_TEXT_SIZE, FILE_NAME_SIZE

// The run parameters and the auto-download files: up to ten entries each,
// ended by the first empty one.
constexpr int LIST_ENTRIES = 10;
constexpr int LIST_ENTRY_SIZE = 20;

// The controller's factory-default address, used until a settings file or
// the command line names another.
constexpr const char* DEFAULT_SERVER = "192.168.1.10";
constexpr int32_t DEFAULT_PORT = 23;

// A new one holds the values at start-up, before any file is read.
struct SettingsValues {
    char server_text[SERVER_TEXT_SIZE] = "192.168.1.10"; // DEFAULT_SERVER
    int32_t server_port = DEFAULT_PORT;
    char run_program[FILE_NAME_SIZE] = {};
    char run_params[LIST_ENTRIES][LIST_ENTRY_SIZE] = {};
    char auto_files[LIST_ENTRIES][LIST_ENTRY_SIZE] = {};
    // The settings file's "w" value: read, kept and written back so that the
    // file keeps it; nothing in the program acts on it.
    int32_t w_setting = 25;
};

// True when text and its terminator fit a field of the given size. A value
// that does not fit is refused whole (the field keeps what it had), never cut.
bool fits_field(const char* text, size_t field_size);

// The number of entries in a list: up to the first empty entry, at most
// LIST_ENTRIES.
int list_length(const char (*list)[LIST_ENTRY_SIZE]);
