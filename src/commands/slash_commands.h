// The slash commands shared by the command prompt and scripts.
#pragma once

// Carries out the command of the line's words. A word that names
// no command prints "[CMD Error: unknown command: WORD]" and counts as a
// failed command of an unattended run; a lone slash and a count of 0 (a
// refused line) do nothing.
struct Session;
struct Tokens;
void run_slash_command(Session& session, const Tokens& line);
