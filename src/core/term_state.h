// The state the main thread and the key thread share, in four records by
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

using Flag = std::atomic<int32_t>;

// The settings (tavrel.ini, the command line, the editors) and the working
// directory they were read from. The text fields are read by the main thread
// (link set-up, downloads, the title) and changed by the key thread
// (editors, reloads); both sides hold text_lock while they touch them, and
// never while printing. text_lock also guards download_state.current_file.
struct SettingsState {
    char server_text[SERVER_TEXT_SIZE];
    Flag server_port;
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
    Flag broadcast_mode;
    Flag line_mode;
    Flag quit_requested;
};

// What the key thread is waiting for the controller to ask for.
enum DownloadWait : int32_t {
    DOWNLOAD_WAIT_NONE = 0,
    DOWNLOAD_WAIT_HOT_KEY = 1, // F8, F9, F10, Alt+F10: run afterwards as the flags say
    DOWNLOAD_WAIT_LOAD = 2,    // a load command at the prompt or in a script
};

// A download request crossing from the key thread (which arms it before the
// command that makes the controller ask) to the main thread (which serves
// it and clears it).
struct DownloadState {
    char current_file[FILE_NAME_SIZE]; // under settings_state.text_lock
    Flag download_wait;                // a DownloadWait
    Flag multi_download;
    Flag auto_index;
    Flag send_name_after_download;
    Flag run_after_download;
    Flag load_done;
    Flag download_requested;
};

// Logging of received data: opened and closed by the command prompt (key
// thread), written by the receive path (main thread) under the log lock of
// core/log_file.
struct LogState {
    Flag log_enabled;
    int log_handle; // -1 when no file is open
    char log_file_name[LOG_NAME_SIZE];
};

extern SettingsState settings_state;
extern LinkState link_state;
extern DownloadState download_state;
extern LogState log_state;

// Puts every record back to its value at start (used at start-up and by
// tests).
void reset_term_state();

// Sets a flag that the main thread or the key thread waits on and wakes it.
void request_quit();
void request_download();
