// The working directory as the terminal shows it (in the title and after a
// change of directory).
#pragma once

// Reads the current directory into work_dir and prints it with the format,
// which holds one %s.
struct SettingsState;
void show_work_dir(SettingsState& settings_state, const char* format);
// The same as one line in the colour attribute, then the resting colour
// (con_line).
void show_work_dir_line(SettingsState& settings_state, int attribute, const char* format);
