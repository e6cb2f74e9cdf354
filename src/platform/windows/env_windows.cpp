// The process environment.
#include <cstdlib>

#include "platform/platform.h"

const char* plat_getenv(const char* name) {
    return std::getenv(name);
}

// The release archive and the install put the manual, as text, beside the
// program.
const char* plat_manual_name() {
    return "tavrel.txt beside tavrel.exe";
}
