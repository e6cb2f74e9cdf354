// Runs a script file of slash commands and directives.
#pragma once

constexpr int SCRIPT_LINE_SIZE = 101; // 100 characters and the terminator

// Runs the file named by slot 1 of tokens ("tavrel.F4" when token_count is
// 1), from the working directory, line by line. The file is held open without
// sharing while it runs.
void run_script();
