// Changing the working directory, shared by Alt+P and the prompt's P command.
// Showing it is show_work_dir (core/current_dir.h).
#pragma once

#include "core/current_dir.h"

// Applies a typed path: "X:rest" makes drive X current (POSIX has no drives,
// so that always fails quietly) and enters rest; any other text is entered as
// it is. A failure changes nothing and prints nothing.
void enter_directory(const char* text);
