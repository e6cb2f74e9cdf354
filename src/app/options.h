// The command line: the one-letter options led by '-' or '/', and the long
// options led by "--".
#pragma once

// Acts on the long options that must come before anything is shown (--help,
// --version: print and end with exit code 0) and decides whether colours are
// used (--no-color, or NO_COLOR set and not empty). Called first of all.
void take_early_options(int argc, char** argv);

// Applies the command-line options (argv[1..]) to the state. An argument that
// is not understood prints the usage text and a line naming it, and ends the
// program with exit code 1; so does a port that is not 1 to 65535.
struct Session;
struct SettingsState;
void apply_options(Session& session, SettingsState& settings_state, int argc, char** argv);
