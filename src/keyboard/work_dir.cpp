/*
 * Changes and shows the working directory; show_work_dir prints a copy of term.work_dir taken
 * under term.text_lock, so the lock is not held while printing.
 */
#include "keyboard/work_dir.h"

#include <mutex>

#include "core/console.h"
#include "core/term_state.h"
#include "core/text.h"
#include "platform/platform.h"

void enter_directory(const char* text) {
    const char* directory = text;
    // Example: "d:src" selects drive 3 (D), then enters "src"; "d:" alone changes only the drive.
    if (text[0] != 0 && text[1] == ':') {
        char drive = text[0];
        if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
        if (drive < 'A' || drive > 'Z') return; // no drive letter: nothing to change to
        plat_set_drive(drive - 'A');
        directory = text + 2;
    }
    if (directory[0] != 0) plat_chdir(directory);
}

void show_work_dir(const char* format) {
    char dir[WORK_DIR_SIZE];
    {
        std::lock_guard<std::mutex> guard(term.text_lock);
        plat_getcwd(term.work_dir, sizeof term.work_dir);
        copy_text(dir, sizeof dir, term.work_dir);
    }
    con_printf(format, dir);
}
