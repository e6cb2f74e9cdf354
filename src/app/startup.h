// Start-up of the main thread: console, banner, settings, options, key
// thread, socket library; then the link.
#pragma once

// Applies the command-line options (argv[1..]) to the state. Prints the
// usage text and ends the program with exit code 1 on an unknown option.
void apply_options(int argc, char** argv);

[[noreturn]] void terminal_main(int argc, char** argv);
