#include "core/current_dir.h"

#include <cstdio>
#include <mutex>

#include "core/console.h"
#include "core/shared_records.h"
#include "core/text.h"
#include "core/visible_text.h"
#include "platform/platform.h"

namespace {

constexpr size_t SHOWN_DIR_SIZE = VISIBLE_GROWTH * WORK_DIR_SIZE + 1;

// Reads the current directory into work_dir and a copy of it, shown as
// text, into shown (SHOWN_DIR_SIZE bytes).
void read_work_dir(SettingsState& settings_state, char* shown) {
    char dir[WORK_DIR_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        plat_getcwd(settings_state.work_dir, sizeof settings_state.work_dir);
        copy_text(dir, sizeof dir, settings_state.work_dir);
    }
    visible_line(dir, shown, SHOWN_DIR_SIZE);
}

} // namespace

void show_work_dir(SettingsState& settings_state, const char* format) {
    char shown[SHOWN_DIR_SIZE];
    read_work_dir(settings_state, shown);
    con_printf(format, shown);
}

void show_work_dir_line(SettingsState& settings_state, int attribute, const char* format) {
    char shown[SHOWN_DIR_SIZE];
    read_work_dir(settings_state, shown);
    char line[SHOWN_DIR_SIZE + 64];
    std::snprintf(line, sizeof line, format, shown);
    con_line(attribute, "%s", line);
}
