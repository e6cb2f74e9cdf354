// The pause command: until a key, or for a number of milliseconds that Esc
// cuts short (and then stops a running script).
#pragma once

#include "commands/command_status.h"

struct Session;
struct Tokens;
CommandStatus pause_command(Session& session, const Tokens& line); // never fails
