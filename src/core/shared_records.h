// The records the main thread and the key thread share: the settings, the
// modes with the quit request, and the log of received data; the session
// (core/session.h) holds one of each. Each record says
// who writes it and what guards it, and starts at its value at start-up;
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

// The settings (tavrel.ini, the command line, the editors). The text fields are read by the main
// thread (link set-up, downloads, the title) and changed by the key thread (editors, reloads); both
// sides hold text_lock while they touch them, and never while printing.
struct SettingsState {
    char server_text[SERVER_TEXT_SIZE] = "192.168.1.10"; // DEFAULT_SERVER
    std::atomic<int32_t> server_port{DEFAULT_PORT};
    char run_program[FILE_NAME_SIZE] = {};
    char run_params[LIST_ENTRIES][LIST_ENTRY_SIZE] = {};
    char auto_files[LIST_ENTRIES][LIST_ENTRY_SIZE] = {};
    int32_t w_setting = 25;      // key thread only
    bool settings_dirty = false; // key thread only (and start-up)
    std::mutex text_lock;
};

// Modes and the quit request: written by the key thread (Alt+L, Alt+X) and
// the start-up, read by both.
struct ModesAndQuit {
    std::atomic<bool> broadcast_mode{false};
    std::atomic<bool> line_mode{false};
    std::atomic<bool> quit_requested{false};
};

// Logging of received data: opened and closed by the command prompt (key
// thread), written by the receive path (main thread); the handle's writes
// and its close hold `lock` (core/log_file).
struct LogState {
    std::atomic<bool> log_enabled{false};
    int log_handle = -1; // -1 when no file is open
    char log_file_name[LOG_NAME_SIZE] = {};
    std::mutex lock;
};
