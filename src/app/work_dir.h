// Changing the working directory, shared by Alt+P and the prompt's P command.
// Showing it is show_work_dir (core/current_dir.h).
#pragma once

#include "core/current_dir.h"

// Applies a typed path: a drive prefix is the OS layer's (plat_enter_drive),
// the rest is entered. A failure changes nothing and prints nothing.
void enter_directory(const char* text);
