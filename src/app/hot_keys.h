// The hot-key table: what each function key and Alt/Ctrl combination does.
#pragma once

#include "keyboard/key_codes.h"

struct Session;

void handle_hot_key(Session& session, KeyCode code);
