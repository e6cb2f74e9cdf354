#include "core/term_state.h"

#include <cstring>

#include "platform/platform.h"

TermState term;

void reset_term_state() {
    std::lock_guard<std::mutex> guard(term.text_lock);
    std::strcpy(term.server_text, DEFAULT_SERVER);
    term.server_port = DEFAULT_PORT;
    term.run_program[0] = 0;
    term.current_file[0] = 0;
    std::memset(term.run_params, 0, sizeof term.run_params);
    std::memset(term.auto_files, 0, sizeof term.auto_files);
    term.w_setting = 25;
    term.settings_dirty = 0;
    term.broadcast_mode = 0;
    term.line_mode = 0;
    term.quit_requested = 0;
    term.download_wait = 0;
    term.multi_download = 0;
    term.auto_index = 0;
    term.send_name_after_download = 0;
    term.run_after_download = 0;
    term.load_done = 0;
    term.download_requested = 0;
    term.log_enabled = 0;
    term.log_handle = -1;
    term.log_file_name[0] = 0;
    term.work_dir[0] = 0;
}

void request_quit() {
    term.quit_requested = 1;
    plat_wake_main();
    plat_key_wake();
}

void request_download() {
    term.download_requested = 1;
    plat_wake_main();
}
