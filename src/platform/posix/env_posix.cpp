// The process environment.
#include <cstdlib>

#include "platform/platform.h"

const char* plat_getenv(const char* name) {
    // Nothing in the program sets the environment, so reading it is safe on
    // any thread.
    return std::getenv(name); // NOLINT(concurrency-mt-unsafe)
}

const char* plat_manual_name() {
    return "man tavrel";
}
