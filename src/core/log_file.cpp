#include "core/log_file.h"

#include <mutex>

#include "core/term_state.h"
#include "platform/platform.h"

namespace {
std::mutex log_lock;
}

void log_received(const unsigned char* bytes, size_t length) {
    if (!log_state.log_enabled) return;
    std::lock_guard<std::mutex> guard(log_lock);
    if (log_state.log_handle >= 0) plat_log_write(log_state.log_handle, bytes, length);
}

int log_open(const char* name) {
    int file = plat_log_open(name);
    if (file < 0) return -1;
    std::lock_guard<std::mutex> guard(log_lock);
    log_state.log_handle = file;
    return 0;
}

void log_close() {
    std::lock_guard<std::mutex> guard(log_lock);
    plat_log_close(log_state.log_handle);
    log_state.log_handle = -1;
}

bool log_is_open() {
    std::lock_guard<std::mutex> guard(log_lock);
    return log_state.log_handle >= 0;
}
