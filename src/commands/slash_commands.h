// The slash commands shared by the command prompt and scripts.
#pragma once

#include <cstdint>

// Set when Esc ends a timed pause; the script runner clears it at the start
// of a script and stops after the line during which it was set.
extern int32_t script_stop_requested;

// Carries out the command held in tokens and token_count. A word that names
// no command prints "[CMD Error: unknown command: WORD]" and counts as a
// failed command of an unattended run; a lone slash and a count of 0 (a
// refused line) do nothing.
void run_slash_command();
