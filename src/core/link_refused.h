// A receive on the link that failed because the controller's side refused
// it or could not be reached: nothing listens on its port (it is rebooting,
// or was never there), no route leads to it, or somebody forged such an
// answer. None of that ends the terminal: the link stays as it is and the
// controller may answer again.
#pragma once

#include <cstddef>

#include "core/link_record.h"

// Decides what a failed receive on the link means. Returns true when the
// terminal goes on: a refused or unreachable controller (one line in words,
// the first time since the controller was last heard from, and an unattended
// run ends with EXIT_LINK_FAILED) or a receive that found nothing after all.
// False for any other failure.
struct Link;
struct RunState;
bool link_receive_survives(Link& link, RunState& run_state, int error);

// The controller was heard from: a later refusal is told again.
void note_controller_heard(Link& link);

// The controller as the link was last set up with it (an empty server before
// the first set-up), copied under the link's lock.
ControllerAddress linked_controller(Link& link);
// The same for the lines that tell the user which controller this is: the
// server as given (name or dotted text) with its controls shown as text, and
// the port.
void linked_controller_shown(Link& link, char* server, size_t capacity, int* port);
