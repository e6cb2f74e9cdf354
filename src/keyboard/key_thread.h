// The key thread: reads keys and routes each one, typed characters to the
// controller (or into the line of line mode) and hot keys to their actions.
#pragma once

#include "keyboard/key_codes.h"

// Hot keys (codes of 256 and more) go to the handler the application sets
// at start-up; without one they are dropped.
void set_hot_key_handler(void (*handler)(KeyCode));

void start_key_thread();
void key_thread();
void dispatch_key(KeyCode code);
void line_mode_key(KeyCode code);
