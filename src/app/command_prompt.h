// The local command prompt of Alt+C: a slash command, or F (program name),
// L (log mode) or P (working directory).
#pragma once

struct LogState;
struct Session;
struct SettingsState;

void command_prompt(Session& session, SettingsState& settings_state);

// Log mode on with the named file, as the prompt's line "L name" turns it on
// (the same messages); used for logging from the start.
int start_logging(LogState& log_state, const char* name); // 0 when the log is open
