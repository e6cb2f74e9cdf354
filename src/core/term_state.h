// The state the main thread and the key thread share, in three records by
// owner and purpose. Each record says who writes it and what guards it;
// docs/architecture.md has the whole table.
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

// The settings (tavrel.ini, the command line, the editors) and the working
// directory they were read from. The text fields are read by the main thread
// (link set-up, downloads, the title) and changed by the key thread
// (editors, reloads); both sides hold text_lock while they touch them, and
// never while printing.
struct SettingsState {
    char server_text[SERVER_TEXT_SIZE];
    std::atomic<int32_t> server_port;
    char run_program[FILE_NAME_SIZE];
    char run_params[LIST_ENTRIES][LIST_ENTRY_SIZE];
    char auto_files[LIST_ENTRIES][LIST_ENTRY_SIZE];
    int32_t w_setting;      // key thread only
    int32_t settings_dirty; // key thread only (and start-up)
    char work_dir[WORK_DIR_SIZE];
    std::mutex text_lock;
};

// Modes and the quit request: written by the key thread (Alt+L, Alt+X) and
// the start-up, read by both.
struct LinkState {
    std::atomic<bool> broadcast_mode;
    std::atomic<bool> line_mode;
    std::atomic<bool> quit_requested;
};

// Logging of received data: opened and closed by the command prompt (key
// thread), written by the receive path (main thread) under the log lock of
// core/log_file.
struct LogState {
    std::atomic<bool> log_enabled;
    int log_handle; // -1 when no file is open
    char log_file_name[LOG_NAME_SIZE];
    std::mutex log_lock; // guards log_handle
};

extern SettingsState settings_state;
extern LinkState link_state;
extern LogState log_state;

// Puts every record back to its value at start (used at start-up and by
// tests), the queue of download requests (core/download_requests.h) too.
void reset_term_state();

// Sets the quit request and wakes both threads and any wait for a download.
void request_quit();
