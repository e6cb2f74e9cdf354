// Changing the working directory, shared by Alt+P and the prompt's P command.
#pragma once

// Applies a typed path: "X:rest" makes drive X current (POSIX has no drives,
// so that always fails quietly) and enters rest; any other text is entered as
// it is. A failure changes nothing and prints nothing.
void enter_directory(const char* text);

// Reads the current directory into work_dir and prints it with the format,
// which holds one %s.
void show_work_dir(const char* format);
