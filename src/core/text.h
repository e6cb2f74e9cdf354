// Small text helpers shared by the subsystems: bounded copies, the decimal
// number reading of commands and settings, and path splitting.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies at most capacity-1 characters and always terminates. Returns the
// length copied.
size_t copy_text(char* destination, size_t capacity, const char* source);
size_t copy_bytes_text(char* destination, size_t capacity, const char* source, size_t length);

// Leading white space, an optional sign, digits up to the first non-digit;
// no digits give 0 (and *had_digits, when given, is false). Saturates at the
// limits of 32 bits instead of overflowing.
int32_t parse_int(const char* text, bool* had_digits = nullptr);

// The line without the line ends (CR, LF) around it: the ones at its end are
// cut off in place, and the result begins after the ones at its start.
const char* trim_line(char* line);

// Case-insensitive ASCII equality of whole words.
bool equal_nocase(const char* a, const char* b);

// The name and extension of a path, with drive and directory dropped: a drive
// is the first two characters when the second is ':'; '\\' and '/' both
// separate directories. Returns the length written to name_ext (0 when the
// path has no name part). The result is cut to fit capacity-1 characters.
size_t path_name_ext(const char* path, char* name_ext, size_t capacity);
