/*
 * Keeps the title and the printed directory in step with WorkDir. Each function copies the
 * directory out under its lock and prints or sets the title only after releasing it, so the
 * directory lock is never held while printing. refresh_title and the show_work_dir functions read
 * the current directory again first; show_title uses the copy already stored.
 */
#include "core/current_dir.h"

#include <cstdio>
#include <mutex>

#include "core/console.h"
#include "core/text.h"
#include "core/visible_text.h"
#include "platform/platform.h"

namespace {

// Each byte may grow by up to VISIBLE_GROWTH when shown as text, plus one for the terminator.
constexpr size_t SHOWN_DIR_SIZE = VISIBLE_GROWTH * WORK_DIR_SIZE + 1;

// Reads the current directory into work_dir and a copy of it, shown as
// text, into shown (SHOWN_DIR_SIZE bytes).
void read_work_dir(WorkDir& work_dir, char* shown) {
    char dir[WORK_DIR_SIZE];
    {
        std::lock_guard<std::mutex> guard(work_dir.lock);
        plat_getcwd(work_dir.work_dir, sizeof work_dir.work_dir);
        copy_text(dir, sizeof dir, work_dir.work_dir);
    }
    // The conversion runs on the local copy, after the lock is released.
    visible_line(dir, shown, SHOWN_DIR_SIZE);
}

} // namespace

void show_title(WorkDir& work_dir) {
    char dir[WORK_DIR_SIZE];
    {
        std::lock_guard<std::mutex> guard(work_dir.lock);
        copy_text(dir, sizeof dir, work_dir.work_dir);
    }
    set_title_path(dir); // never with the directory's lock held
}

void refresh_title(WorkDir& work_dir) {
    {
        std::lock_guard<std::mutex> guard(work_dir.lock);
        plat_getcwd(work_dir.work_dir, sizeof work_dir.work_dir);
    }
    show_title(work_dir);
}

void show_work_dir(WorkDir& work_dir, const char* format) {
    char shown[SHOWN_DIR_SIZE];
    read_work_dir(work_dir, shown);
    con_printf(format, shown);
}

void show_work_dir_line(WorkDir& work_dir, int attribute, const char* format) {
    char shown[SHOWN_DIR_SIZE];
    read_work_dir(work_dir, shown);
    char line[SHOWN_DIR_SIZE + 64];
    std::snprintf(line, sizeof line, format, shown);
    // The text is passed through "%s" so that a '%' in a directory name is not read as a format.
    con_line(attribute, "%s", line);
}
