/*
 * Builds failure statuses and hands only failures on to the run's record.
 */
#include "commands/command_status.h"

#include "core/text.h"

CommandStatus command_failed(ExitCode code, const char* reason) {
    CommandStatus status;
    status.code = code;
    // A null reason leaves the line empty, which marks the failure as having no line of its own.
    if (reason) copy_text(status.reason, sizeof status.reason, reason);
    return status;
}

void note_command_status(RunState& run_state, const CommandStatus& status) {
    // An empty reason is passed on as null, so the run records no line.
    if (status.failed())
        note_run_failure(run_state, status.code, status.reason[0] ? status.reason : nullptr);
}
