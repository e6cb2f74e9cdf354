// tavrel --search: finds the controllers on the local network by the search
// request of F7, broadcast on the controller port.
#pragma once

#include <cstdint>

// Sends the request to the controller port `port` (the settings'), prints
// one line per answer ("A.B.C.D text") for run_state.options.search_ms, and returns
// the program's exit code: 0 when any controller answered, EXIT_NONE_FOUND
// otherwise, 1 when the sockets cannot be made.
struct Session;
int search_controllers(const Session& session, int32_t port);
