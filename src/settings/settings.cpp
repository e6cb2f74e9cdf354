// Placeholder until the settings file is built.
#include "settings/settings.h"

#include "keyboard/work_dir.h"

void read_settings() {}
void reload_settings() {}
void write_settings() {}
void show_settings() {}
void show_startup_settings() { show_work_dir("\n\rCurrent work directory=\"%s\"\n\r"); }
void edit_program_name() {}
void edit_auto_files() {}
void edit_run_params() {}
