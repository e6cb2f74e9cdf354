// The directives of a script line that begins with two slashes: labels,
// jumps, integer variables, counted loops and printing.
#pragma once

#include <cstdint>

struct Session;

// Carries out the directive in line (which it may cut with terminators) on
// the running script's tables (session.script_state). read_offset is the offset of the byte after
// the line. Returns the position to jump to, or -1 to go on with the next
// line.
int32_t carry_out_directive(Session& session, char* line, int32_t read_offset);
