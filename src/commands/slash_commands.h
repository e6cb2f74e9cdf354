// The slash commands shared by the command prompt and scripts.
#pragma once

// Carries out the command of the line's words on the session (the words
// belong to the caller). The command word is word 0 without its first
// character (the slash, whatever it is), compared without regard to letter
// case. A word that names no command prints
// "[CMD Error: unknown command: WORD]" (WORD as compared) in every run, and
// in an unattended run also counts as a failed command (exit code 5); a
// script goes on with its next line. A lone slash and a count of 0 (a
// refused line) do nothing.
struct Session;
struct Tokens;
void run_slash_command(Session& session, const Tokens& line);
