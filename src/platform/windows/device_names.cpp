#include "platform/windows/device_names.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool slash(char c) {
    return c == '\\' || c == '/';
}

// A digit of a COM or LPT port: 0..9, or the superscripts 1, 2, 3 (0xB9,
// 0xB2, 0xB3 in the ANSI code page).
bool port_digit(char c) {
    auto b = static_cast<unsigned char>(c);
    return (c >= '0' && c <= '9') || b == 0xB9 || b == 0xB2 || b == 0xB3;
}

} // namespace

bool windows_device_name(const char* path) {
    if (slash(path[0]) && slash(path[1]) && (path[2] == '.' || path[2] == '?') &&
        (path[3] == 0 || slash(path[3])))
        return true;
    // The last part of the path, after its directories or a drive.
    const char* base = path;
    if (path[0] != 0 && path[1] == ':') base = path + 2;
    for (const char* p = base; *p; ++p)
        if (slash(*p)) base = p + 1;
    // The name up to an extension, blanks or a colon ("COM1:", "nul.txt").
    char stem[8];
    size_t n = 0;
    for (; base[n] != 0 && base[n] != '.' && base[n] != ' ' && base[n] != ':'; ++n) {
        if (n + 1 >= sizeof stem) return false;
        stem[n] = upper(base[n]);
    }
    stem[n] = 0;
    for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (std::strcmp(stem, reserved) == 0) return true;
    return n == 4 && (std::strncmp(stem, "COM", 3) == 0 || std::strncmp(stem, "LPT", 3) == 0) &&
           port_digit(stem[3]);
}
