// Setting and removing an environment variable in a test, on every system
// (Windows has no setenv; an empty _putenv_s value removes the variable).
#pragma once

#include <cstdlib>

// value nullptr: the variable is removed.
inline void set_env_var(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}
