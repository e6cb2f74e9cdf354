// What a text file the program writes holds, byte for byte.
#pragma once

#include <string>

// The lines given with "\n" ends as the program's text-mode writes put them
// in the file. Platform-specific: the C library of Windows writes a text
// file's line ends as CR LF; POSIX systems write them as they are.
inline std::string text_lines(const std::string& lines) {
#ifdef _WIN32
    std::string out;
    for (char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
#else
    return lines;
#endif
}
