/*
 * Copies the settings between the shared SettingsState and a private SettingsRecord, each
 * direction under text_lock, so a reader never sees half of a change; also the field-fit test and
 * the list count.
 */
#include "settings/settings_record.h"

#include <cstring>
#include <mutex>

// Whole arrays are copied, bytes after each terminator included, so the record matches the shared
// state byte for byte.
void take_settings(SettingsState& settings_state, SettingsRecord* record) {
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    std::memcpy(record->server_text, settings_state.server_text, sizeof record->server_text);
    record->server_port = settings_state.server_port;
    std::memcpy(record->run_program, settings_state.run_program, sizeof record->run_program);
    std::memcpy(record->run_params, settings_state.run_params, sizeof record->run_params);
    std::memcpy(record->auto_files, settings_state.auto_files, sizeof record->auto_files);
    record->w_setting = settings_state.w_setting;
}

void put_settings(SettingsState& settings_state, const SettingsRecord* record) {
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    std::memcpy(settings_state.server_text, record->server_text, sizeof settings_state.server_text);
    settings_state.server_port = record->server_port;
    std::memcpy(settings_state.run_program, record->run_program, sizeof settings_state.run_program);
    std::memcpy(settings_state.run_params, record->run_params, sizeof settings_state.run_params);
    std::memcpy(settings_state.auto_files, record->auto_files, sizeof settings_state.auto_files);
    settings_state.w_setting = record->w_setting;
}

bool fits_field(const char* text, size_t field_size) {
    // With a field of 20 bytes, 19 characters fit and 20 do not.
    return std::strlen(text) < field_size;
}

// Counts up to the first empty entry and never reads past LIST_ENTRIES: entries "a", "b", "" give
// 2, and a full list gives 10.
int list_length(const char (*list)[LIST_ENTRY_SIZE]) {
    int n = 0;
    while (n < LIST_ENTRIES && list[n][0] != 0) ++n;
    return n;
}
