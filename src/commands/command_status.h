// What became of a command: done, or a failure. A failure carries the exit
// code an unattended run ends with and, when the command told it in a line
// of its own, that line (without colour or line end) for the run's report.
// The command prints what the user reads and returns its status; whoever
// carried the line out (the command prompt, the script runner) notes a
// failure once (note_command_status).
#pragma once

#include "core/unattended.h"

struct CommandStatus {
    ExitCode code = EXIT_OK;
    char reason[FAILURE_REASON_SIZE] = {}; // empty: the failure has no line of its own
    bool failed() const { return code != EXIT_OK; }
};

// A failure with its exit code and, when given, its line.
CommandStatus command_failed(ExitCode code, const char* reason = nullptr);

// Notes a failure as the run's (note_run_failure); nothing for success.
void note_command_status(RunState& run_state, const CommandStatus& status);
