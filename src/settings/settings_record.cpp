#include "settings/settings_record.h"

#include <cstring>
#include <mutex>

void take_settings(SettingsRecord* record) {
    std::lock_guard<std::mutex> guard(term.text_lock);
    std::memcpy(record->server_text, term.server_text, sizeof record->server_text);
    record->server_port = term.server_port;
    std::memcpy(record->run_program, term.run_program, sizeof record->run_program);
    std::memcpy(record->run_params, term.run_params, sizeof record->run_params);
    std::memcpy(record->auto_files, term.auto_files, sizeof record->auto_files);
    record->w_setting = term.w_setting;
}

void put_settings(const SettingsRecord* record) {
    std::lock_guard<std::mutex> guard(term.text_lock);
    std::memcpy(term.server_text, record->server_text, sizeof term.server_text);
    term.server_port = record->server_port;
    std::memcpy(term.run_program, record->run_program, sizeof term.run_program);
    std::memcpy(term.run_params, record->run_params, sizeof term.run_params);
    std::memcpy(term.auto_files, record->auto_files, sizeof term.auto_files);
    term.w_setting = record->w_setting;
}

bool fits_field(const char* text, size_t field_size) {
    return std::strlen(text) < field_size;
}

int list_length(const char (*list)[LIST_ENTRY_SIZE]) {
    int n = 0;
    while (n < LIST_ENTRIES && list[n][0] != 0) ++n;
    return n;
}
