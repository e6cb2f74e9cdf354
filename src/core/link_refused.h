// A receive on the link that failed because the controller's side refused
// it or could not be reached: nothing listens on its port (it is rebooting,
// or was never there), no route leads to it, or somebody forged such an
// answer. None of that ends the terminal: the link stays as it is and the
// controller may answer again.
#pragma once

#include <cstddef>

// Decides what a failed receive on the link means. Returns true when the
// terminal goes on: a refused or unreachable controller (one line in words,
// the first time since the controller was last heard from, and an unattended
// run ends with EXIT_LINK_FAILED) or a receive that found nothing after all.
// False for any other failure.
struct Link;
struct RunMode;
struct SettingsState;
bool link_receive_survives(Link& link, RunMode& run_mode, int error);

// The controller was heard from: a later refusal is told again.
void note_controller_heard(Link& link);

// The server as given (name or dotted text) with its controls shown as text,
// and the port, for the lines that tell the user which controller this is:
// as the settings name it, and as the link was set up with it.
void controller_shown(SettingsState& settings_state, char* server, size_t capacity, int* port);
struct Link;
void linked_controller_shown(Link& link, char* server, size_t capacity, int* port);

// After the settings were read again (a change of directory): one line when
// they name another controller than the link's, which stays as it is until
// the link is set up again.
void tell_if_settings_name_another_controller(SettingsState& settings_state, Link& link);
