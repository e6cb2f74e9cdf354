/*
 * Defines the three global records of term_state.h and puts them back to their start values;
 * request_quit sets the quit flag and wakes both threads and any download waiters.
 */
#include "core/term_state.h"

#include <cstring>

#include "core/download_requests.h"
#include "platform/platform.h"

SettingsState settings_state;
LinkState link_state;
LogState log_state;

void reset_term_state() {
    // text_lock is held through the whole reset, the link and log records included, though it
    // guards only the settings' text fields.
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    std::strcpy(settings_state.server_text, DEFAULT_SERVER);
    settings_state.server_port = DEFAULT_PORT;
    settings_state.run_program[0] = 0;
    std::memset(settings_state.run_params, 0, sizeof settings_state.run_params);
    std::memset(settings_state.auto_files, 0, sizeof settings_state.auto_files);
    settings_state.w_setting = 25;
    settings_state.settings_dirty = 0;
    settings_state.work_dir[0] = 0;

    link_state.broadcast_mode = false;
    link_state.line_mode = false;
    link_state.quit_requested = false;

    log_state.log_enabled = false;
    log_state.log_handle = -1;
    log_state.log_file_name[0] = 0;
    download_requests.reset();
}

void request_quit() {
    link_state.quit_requested = true;
    plat_wake_main();
    plat_key_wake();
    download_requests.wake_all();
}
