// The hot-key table: what each function key and Alt/Ctrl combination does.
#pragma once

#include "keyboard/key_codes.h"

struct Session;
struct SettingsState;

void handle_hot_key(Session& session, SettingsState& settings_state, KeyCode code);
