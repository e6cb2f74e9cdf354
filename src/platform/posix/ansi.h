// The ANSI escape sequence that shows a console attribute (low four bits the
// foreground, the next four the background; 1 blue, 2 green, 4 red, 8 bright).
#pragma once

#include <cstddef>

constexpr size_t ANSI_SEQUENCE_MAX = 16;

// Writes the sequence (not terminated) and returns its length.
size_t ansi_color_sequence(int attribute, char* out);
