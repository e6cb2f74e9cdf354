#include "core/current_dir.h"

#include <mutex>

#include "core/console.h"
#include "core/term_state.h"
#include "core/text.h"
#include "platform/platform.h"

void show_work_dir(const char* format) {
    char dir[WORK_DIR_SIZE];
    {
        std::lock_guard<std::mutex> guard(term.text_lock);
        plat_getcwd(term.work_dir, sizeof term.work_dir);
        copy_text(dir, sizeof dir, term.work_dir);
    }
    con_printf(format, dir);
}
