#include "app/work_dir.h"

#include "platform/platform.h"

void enter_directory(const char* text) {
    const char* directory = text;
    if (text[0] != 0 && text[1] == ':') {
        char drive = text[0];
        if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
        if (drive < 'A' || drive > 'Z') return; // no drive letter: nothing to change to
        plat_set_drive(drive - 'A');
        directory = text + 2;
    }
    if (directory[0] != 0) plat_chdir(directory);
}
