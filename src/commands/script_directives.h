// The directives of a script line that begins with two slashes: labels,
// jumps, integer variables, counted loops and printing.
#pragma once

#include <cstdint>

// Carries out the directive in line (which it may cut with terminators).
// read_offset is the offset of the byte after the line. Returns the position
// to jump to, or -1 to go on with the next line.
struct Session;
int32_t carry_out_directive(Session& session, char* line, int32_t read_offset);
