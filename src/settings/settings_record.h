// A private copy of the settings, so that the file, the displays and the
// editors work on a consistent snapshot and touch the shared record only for
// the short copy in or out (under text_lock, never while printing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/shared_records.h"

struct SettingsRecord {
    char server_text[SERVER_TEXT_SIZE];
    int32_t server_port;
    char run_program[FILE_NAME_SIZE];
    char run_params[LIST_ENTRIES][LIST_ENTRY_SIZE];
    char auto_files[LIST_ENTRIES][LIST_ENTRY_SIZE];
    // The settings file's "w" value: read, kept and written back so that the
    // file keeps it; nothing in the program acts on it.
    int32_t w_setting;
};

// The copy out of the shared settings and the copy back, each under text_lock.
void take_settings(SettingsState& settings_state, SettingsRecord* record);
void put_settings(SettingsState& settings_state, const SettingsRecord* record);

// True when text and its terminator fit a field of the given size. A value
// that does not fit is refused whole (the field keeps what it had), never cut.
bool fits_field(const char* text, size_t field_size);

// The number of entries in a list: up to the first empty entry, at most
// LIST_ENTRIES.
int list_length(const char (*list)[LIST_ENTRY_SIZE]);
