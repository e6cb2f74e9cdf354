/*
 * Bounded, always-terminated string copies, a decimal reader that saturates at the 32-bit limits,
 * ASCII case-insensitive equality, the last element of a path, and trimming of CR/LF around a
 * line. copy_text measures the source and hands it to copy_bytes_text, which does the cutting.
 */
#include "core/text.h"

#include <cstring>

size_t copy_text(char* destination, size_t capacity, const char* source) {
    return copy_bytes_text(destination, capacity, source, std::strlen(source));
}

size_t copy_bytes_text(char* destination, size_t capacity, const char* source, size_t length) {
    if (capacity == 0) return 0;
    // One byte is kept for the terminator: with capacity 4 and length 10, three bytes are copied,
    // destination[3] is 0 and 3 is returned.
    if (length > capacity - 1) length = capacity - 1;
    // memmove, so source and destination may overlap.
    std::memmove(destination, source, length);
    destination[length] = 0;
    return length;
}

int32_t parse_int(const char* text, bool* had_digits) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    // The sign is taken even when no digit follows, so "-" gives 0 with *had_digits false.
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int64_t value = 0;
    bool digits = false;
    while (*p >= '0' && *p <= '9') {
        digits = true;
        // Digits stop accumulating once value passes 2147483648, so the int64 never overflows and
        // the saturation below still applies: "-99999999999" returns INT32_MIN.
        if (value <= INT64_C(2147483648)) value = value * 10 + (*p - '0');
        ++p;
    }
    if (had_digits) *had_digits = digits;
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool equal_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
        // The words match only when both end at the same place.
        if (x == 0) return true;
    }
}

size_t path_name_ext(const char* path, char* name_ext, size_t capacity) {
    const char* start = path;
    // "C:name.bin" starts looking at "name.bin".
    if (start[0] != 0 && start[1] == ':') start += 2;
    for (const char* p = start; *p; ++p) {
        if (*p == '\\' || *p == '/') start = p + 1;
    }
    // A last element that is only an extension (".bin") has no name part.
    const char* dot = std::strrchr(start, '.');
    // A path ending in a separator ("dir/") also leaves an empty last element and gives 0.
    if (*start == 0 || dot == start) {
        if (capacity) name_ext[0] = 0;
        return 0;
    }
    return copy_text(name_ext, capacity, start);
}

const char* trim_line(char* line) {
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
    while (*line == '\r' || *line == '\n') ++line;
    return line;
}
