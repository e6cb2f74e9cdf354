#include "core/current_dir.h"

#include <mutex>

#include "core/console.h"
#include "core/shared_records.h"
#include "core/text.h"
#include "core/visible_text.h"
#include "platform/platform.h"

void show_work_dir(SettingsState& settings_state, const char* format) {
    char dir[WORK_DIR_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        plat_getcwd(settings_state.work_dir, sizeof settings_state.work_dir);
        copy_text(dir, sizeof dir, settings_state.work_dir);
    }
    char shown[VISIBLE_GROWTH * WORK_DIR_SIZE + 1];
    visible_line(dir, shown, sizeof shown);
    con_printf(format, shown);
}
