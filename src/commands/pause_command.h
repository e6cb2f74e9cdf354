// The pause command: until a key, or for a number of milliseconds that Esc
// cuts short (and then stops a running script).
#pragma once

struct Tokens;
void pause_command(const Tokens& line);
