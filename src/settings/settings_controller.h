// The controller the settings name: its address for the link's set-up, as
// the lines about it show it, and the line that tells when it is another
// than the link's.
#pragma once

#include <cstddef>

#include "core/link_record.h"

struct SettingsState;

// The server and port as the settings name them now, copied under text_lock
// (the server terminated).
ControllerAddress named_controller(SettingsState& settings_state);

// The same for the lines that tell the user which controller this is: the
// server as given (name or dotted text) with its controls shown as text, and
// the port.
void controller_shown(SettingsState& settings_state, char* server, size_t capacity, int* port);

// After the settings were read again (a change of directory): one line when
// they name another controller than the link's, which stays as it is until
// the link is set up again.
void tell_if_settings_name_another_controller(SettingsState& settings_state, Link& link);
