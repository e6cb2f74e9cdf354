// The settings file "tavrel.ini" of the working directory: reading at start
// and after a directory change, writing, showing, and the three editors.
#pragma once

void read_settings();   // at start-up, before the options
void reload_settings(); // after a change of the working directory
void write_settings();
void show_settings();
void show_startup_settings();
void edit_program_name(); // F2
void edit_auto_files();   // Alt+F2
void edit_run_params();   // F6
