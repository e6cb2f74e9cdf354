// tavrel --search: finds the controllers on the local network by the search
// request of F7, broadcast on the controller port.
#pragma once

// Sends the request, prints one line per answer ("A.B.C.D text") for
// run_mode.search_ms, and ends the program: 0 when any controller answered,
// EXIT_NONE_FOUND otherwise, 1 when the sockets cannot be made.
struct Session;
[[noreturn]] void search_and_exit(const Session& session);
