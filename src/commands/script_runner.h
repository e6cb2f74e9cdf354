// Runs a script file of slash commands and directives.
#pragma once

#include <cstdint>

#include "commands/command_status.h"

constexpr int SCRIPT_LINE_SIZE = 101; // 100 characters and the terminator

struct CommandRecords;
struct Tokens;

// Carries out a script's command line: the words of a line that begins
// with one slash. The slash commands' run_slash_command is the one every
// caller gives; the runner itself knows no command. The runner notes the
// failure it returns (the runner decides what a line's failure does).
using CommandLineAction = CommandStatus (*)(CommandRecords& records, const Tokens& line);

// Runs the script file from the working directory, line by line, on the
// script state (records.script_state): the run empties its tables
// and clears its stop at the start, and ends after a line during which a
// stop was asked for (Esc or Alt+X during a pause, or Esc while it runs; a
// script it runs shares the state, so Esc ends every level). The file is
// held open without sharing while it runs. A run stops after
// records.command_limits.script_line_limit lines when that is not 0.
// Each command line is carried out by run_command. Returns the failure of
// the script itself (it cannot be opened or read: exit code 4) for the
// caller to note; its lines' failures the runner notes as they come.
CommandStatus run_script_file(CommandRecords& records, const char* name,
                              CommandLineAction run_command);

// The /run command: the file named by the line's word 1 ("tavrel.F4" when
// the line has no other word), its command lines carried out by run_command.
CommandStatus run_script(CommandRecords& records, const Tokens& line,
                         CommandLineAction run_command);
