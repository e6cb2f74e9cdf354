// The pause command: until a key, or for a number of milliseconds that Esc
// cuts short (and then stops a running script).
#pragma once

#include "commands/command_status.h"

struct CommandRecords;
struct Tokens;
CommandStatus pause_command(CommandRecords& records, const Tokens& line); // never fails
