// Runs a script file of slash commands and directives.
#pragma once

#include <cstdint>

constexpr int SCRIPT_LINE_SIZE = 101; // 100 characters and the terminator

// Runs the script file from the working directory, line by line. The file
// is held open without sharing while it runs. A run stops after
// command_limits.script_line_limit lines when that is not 0.
struct Session;
void run_script_file(Session& session, const char* name);

// The running script's stop: asked for by Esc or Alt+X during a pause (or
// Esc while it runs); the runner clears it at the start of a script and
// stops after the line during which it was asked. Key thread only.
void request_script_stop();
bool script_stop_requested();
void clear_script_stop();

// The /run command: the file named by slot 1 of tokens ("tavrel.F4" when
// token_count is 1).
struct Tokens;
void run_script(Session& session, const Tokens& line);
