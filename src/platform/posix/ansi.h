// The ANSI escape sequence that shows a console attribute (low four bits the
// foreground, the next four the background; 1 blue, 2 green, 4 red, 8 bright).
#pragma once

#include <cstddef>

constexpr size_t ANSI_SEQUENCE_MAX = 16;

// Writes the sequence (not terminated) and returns its length.
size_t ansi_color_sequence(int attribute, char* out);

// The right single quotation mark in the character set a locale names
// (nl_langinfo(CODESET)): three bytes for UTF-8 ("UTF-8", "utf8"), two for
// Big5, and the plain apostrophe for a set that has no such mark.
const char* right_quote_for_codeset(const char* codeset);

// Whether a character set a locale names is UTF-8 ("UTF-8", "utf8").
bool codeset_is_utf8(const char* codeset);
