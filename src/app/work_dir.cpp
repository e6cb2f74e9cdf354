/*
 * Lets the OS layer apply any drive prefix, then changes to the directory part that remains, if
 * there is one.
 */
#include "app/work_dir.h"

#include "platform/platform.h"

void enter_directory(const char* text) {
    const char* directory = plat_enter_drive(text);
    if (directory != nullptr && directory[0] != 0) plat_chdir(directory);
}
