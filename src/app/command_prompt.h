// The local command prompt of Alt+C: a slash command, or F (program name),
// L (log mode) or P (working directory).
#pragma once

void command_prompt();

// Log mode on with the named file, as the prompt's line "L name" turns it on
// (the same messages); used for logging from the start.
int start_logging(const char* name); // 0 when the log is open
