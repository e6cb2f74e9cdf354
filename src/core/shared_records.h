// The records the main thread and the key thread share in core: the modes
// with the quit request, and the log of received data; the session
// (app/session.h) holds one of each. Each record says who writes it and
// what guards it, and starts at its value at start-up; docs/architecture.md
// has the whole table. (The settings are shared too; their record is in
// src/settings/.)
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// The sizes of the texts core keeps: a controller's server as given, a file
// name, the log's name, a working directory.
constexpr int SERVER_TEXT_SIZE = 128;
constexpr int FILE_NAME_SIZE = 120;
constexpr int LOG_NAME_SIZE = 256;
constexpr int WORK_DIR_SIZE = 259;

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
