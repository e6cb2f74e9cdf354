#include "core/log_file.h"

#include <mutex>

#include "core/console.h"
#include "core/shared_records.h"
#include "core/text.h"
#include "core/visible_text.h"
#include "platform/platform.h"

// A write that fails (a full disk, a file size limit) leaves the log as it
// was before the datagram, so that it holds whole datagrams only; the first
// failure closes it, turns log mode off and says so in one line.
bool log_received(LogState& log_state, const unsigned char* bytes, size_t length) {
    if (!log_state.log_enabled) return true;
    char name[LOG_NAME_SIZE];
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(log_state.lock);
        if (log_state.log_handle < 0) return true;
        if (plat_log_write(log_state.log_handle, bytes, length) >= 0) return true;
        error = plat_file_error();
        log_state.log_enabled = false;
        plat_log_close(log_state.log_handle);
        log_state.log_handle = -1;
        copy_text(name, sizeof name, log_state.log_file_name);
    }
    con_line(COLOR_RED, "\nCan not write the log file %s; logging stopped: %s",
             ShownName(name).text, plat_error_text(error));
    return false;
}

// A log that cannot be opened is told why in a line of its own (the
// system's words, or the layer's: not a regular file, a device name).
int log_open(LogState& log_state, const char* name) {
    int file = plat_log_open(name);
    if (file < 0) {
        con_printf("%s", plat_error_text(plat_file_error()));
        return -1;
    }
    std::lock_guard<std::mutex> guard(log_state.lock);
    log_state.log_handle = file;
    return 0;
}

void log_close(LogState& log_state) {
    std::lock_guard<std::mutex> guard(log_state.lock);
    plat_log_close(log_state.log_handle);
    log_state.log_handle = -1;
}

bool log_is_open(LogState& log_state) {
    std::lock_guard<std::mutex> guard(log_state.lock);
    return log_state.log_handle >= 0;
}
