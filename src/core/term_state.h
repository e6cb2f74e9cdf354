// The one process-wide state record shared by the main thread and the key
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int SERVER_TEXT_SIZE = 128;
constexpr int FILE_NAME_SIZE = 120;
constexpr int LIST_ENTRIES = 10;
constexpr int LIST_ENTRY_SIZE = 20;
constexpr int LOG_NAME_SIZE = 256;
constexpr int WORK_DIR_SIZE = 259;

// The controller's factory-default address, used until a settings file or
// the command line names another.
constexpr const char* DEFAULT_SERVER = "192.168.1.10";
constexpr int32_t DEFAULT_PORT = 23;

using Flag = std::atomic<int32_t>;

struct TermState {
    // Settings. The text fields are read by the main thread (link set-up,
    // downloads) and changed by the key thread (editors, reloads); both sides
    // hold text_lock while they touch them.
    char server_text[SERVER_TEXT_SIZE];
    Flag server_port;
    char run_program[FILE_NAME_SIZE];
    char current_file[FILE_NAME_SIZE];
    char run_params[LIST_ENTRIES][LIST_ENTRY_SIZE];
    char auto_files[LIST_ENTRIES][LIST_ENTRY_SIZE];
    int32_t w_setting;
    int32_t settings_dirty;
    std::mutex text_lock;

    Flag broadcast_mode;
    Flag line_mode;
    Flag quit_requested;

    // Download requests crossing between the threads.
    Flag download_wait; // 0 none, 1 hot-key download, 2 load command
    Flag multi_download;
    Flag auto_index;
    Flag send_name_after_download;
    Flag run_after_download;
    Flag load_done;
    Flag download_requested;

    // Logging of received data (opened and closed by the command prompt,
    // written by the receive path under the log lock of core/log_file).
    Flag log_enabled;
    int log_handle; // -1 when no file is open
    char log_file_name[LOG_NAME_SIZE];

    char work_dir[WORK_DIR_SIZE];
};

extern TermState term;

// Puts every field back to its value at start (used at start-up and by tests).
void reset_term_state();

// Sets a flag that the main thread or the key thread waits on and wakes it.
void request_quit();
void request_download();
