// The process environment.
#include <cstdlib>

#include "platform/platform.h"

const char* plat_getenv(const char* name) {
    return std::getenv(name);
}
