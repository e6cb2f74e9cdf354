// The key thread: reads keys and routes each one, typed characters to the
// controller (or into the line of line mode) and hot keys to their actions.
#pragma once

#include "keyboard/key_codes.h"

// What the key thread hands up to the application, which sets these at
// start-up; left empty, nothing happens.
struct KeyThreadHooks {
    void (*hot_key)(KeyCode); // codes of 256 and more
    void (*run_script)();     // --run: the script takes the place of the keys
    void (*input_ended)();    // keys from a pipe are used up: linger, then end
};
extern KeyThreadHooks key_thread_hooks;

void start_key_thread();
void key_thread();
void dispatch_key(KeyCode code);
void line_mode_key(KeyCode code);
// Forgets the line being typed in line mode (tests start with none).
void clear_typed_line();
