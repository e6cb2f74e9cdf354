// Runs a script file of slash commands and directives.
#pragma once

#include <cstdint>

constexpr int SCRIPT_LINE_SIZE = 101; // 100 characters and the terminator

// The most lines one script run carries out before it stops, 0 for no limit
// (the default). Set by the fuzz target, so that a script that jumps back
// for ever still ends.
extern int32_t script_line_limit;

// Runs the file named by slot 1 of tokens ("tavrel.F4" when token_count is
// 1), from the working directory, line by line. The file is held open without
// sharing while it runs.
void run_script();
