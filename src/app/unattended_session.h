// The key thread's part of an unattended run: the script of --run, and the
// end once the keys from a pipe are used up.
#pragma once

struct Session;

// --run SCRIPT: waits for the link, runs the script as F4 runs its default
// script, then lingers and ends the program.
void run_script_session(Session& session);

// Once no download is awaited or running and the controller has been quiet
// for the linger time, asks the program to end. A download the controller
// has not asked for within --answer-wait of its asking is refused by the
// service loop (and recorded as such) meanwhile.
void linger_then_quit(Session& session);
