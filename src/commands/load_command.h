// The load commands: arm a download of a named file, send the controller the
// command that makes it ask for the file, and wait until the transfer is over.
#pragma once

#include <cstdint>

#include "commands/command_status.h"

// How long a load command waits for the controller to start the download
// before it gives up, counted from its asking: records.command_limits.
// load_request_wait_ms, or in an unattended run --answer-wait (a transfer
// that has started is waited for to its end). Esc withdraws it at once, F12
// the request it waits behind, Alt+X quits.

// command: "LOAD\r", "LOADR\r", "LOADB\r" or "UPLOAD\r"; the file is slot 1 of
// tokens.
struct CommandRecords;
struct Tokens;
// Returns the failure (a name that does not fit or cannot be read, a
// controller that never asked) for the caller to note.
CommandStatus load_file_command(CommandRecords& records, const Tokens& line, const char* command);
