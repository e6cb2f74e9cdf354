// The drive prefix of a typed path, read alike on every system: "d:" names
// drive D (a letter in either case); what follows the colon is the rest of
// the path. Only Windows has drives to change to; plat_set_drive says so.
#include "platform/platform.h"

const char* plat_enter_drive(const char* path) {
    if (path[0] == 0 || path[1] != ':') return path;
    char drive = path[0];
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
    if (drive < 'A' || drive > 'Z') return nullptr;
    plat_set_drive(drive - 'A');
    return path + 2;
}
