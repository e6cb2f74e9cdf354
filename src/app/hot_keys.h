// The hot-key table: what each function key and Alt/Ctrl combination does.
#pragma once

#include "keyboard/key_codes.h"

void handle_hot_key(KeyCode code);
