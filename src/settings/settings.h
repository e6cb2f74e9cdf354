// The settings file "tavrel.ini" of the working directory: reading at start
// and after a directory change, writing, showing, and the three editors.
#pragma once

struct SettingsState;
struct WorkDir;

void read_settings(SettingsState& settings_state);   // at start-up, before the options
void reload_settings(SettingsState& settings_state); // after a change of the working directory
void write_settings(SettingsState& settings_state);
void show_settings(SettingsState& settings_state);
void show_startup_settings(SettingsState& settings_state, WorkDir& work_dir);
void edit_program_name(SettingsState& settings_state); // F2
void edit_auto_files(SettingsState& settings_state);   // Alt+F2
void edit_run_params(SettingsState& settings_state);   // F6
