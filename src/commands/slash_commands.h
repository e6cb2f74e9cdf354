// The slash commands shared by the command prompt and scripts.
#pragma once

#include "commands/command_status.h"

// Carries out the command of the line's words on the records (the words
// belong to the caller). The command word is word 0 without its first
// character (the slash, whatever it is), compared without regard to letter
// case. A word that names no command prints
// "[CMD Error: unknown command: WORD]" (WORD as compared) in every run, and
// returns a failed command (exit code 5, for the caller to note); a script
// goes on with its next line. A lone slash and a count of 0 (a refused line)
// do nothing. Returns the command's status.
struct CommandRecords;
struct Tokens;
CommandStatus run_slash_command(CommandRecords& records, const Tokens& line);
