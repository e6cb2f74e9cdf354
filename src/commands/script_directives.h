// The directives of a script line that begins with two slashes: labels,
// jumps, integer variables, counted loops and printing.
#pragma once

#include <cstdint>

#include "commands/command_status.h"

struct ScriptState;

// What a script line did: the position to jump to (-1: go on with the next
// line), and its status, which the script runner notes.
struct ScriptStep {
    int32_t jump_to = -1;
    CommandStatus status;
};

// Carries out the directive in line (which it may cut with terminators) on
// the running script's tables. read_offset is the offset of the byte after
// the line. A label or variable name that is refused (told in a line of its
// own) makes the step a failed command.
ScriptStep carry_out_directive(ScriptState& script, char* line, int32_t read_offset);
