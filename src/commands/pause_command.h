// The pause command: until a key, or for a number of milliseconds that Esc
// cuts short (and then stops a running script).
#pragma once

struct Session;
struct Tokens;
void pause_command(Session& session, const Tokens& line);
