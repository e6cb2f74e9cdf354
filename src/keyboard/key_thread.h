// The key thread: reads keys and routes each one, typed characters to the
// controller (or into the line of line mode) and hot keys to their actions.
#pragma once

#include "keyboard/key_codes.h"

struct Session;

// What the key thread hands up to the application, which sets these at
// start-up; left empty, nothing happens.
struct KeyThreadHooks {
    void (*hot_key)(Session&, KeyCode); // codes of 256 and more
    void (*run_script)(Session&);       // --run: the script takes the place of the keys
    void (*input_ended)(Session&);      // keys from a pipe are used up: linger, then end
};
extern KeyThreadHooks key_thread_hooks;

// The key thread's own record: the line being typed in line mode, sent
// with a CR at Enter or when it is full. A fresh one is empty.
struct TypedLine {
    static constexpr int CAPACITY = 80;
    char text[CAPACITY + 1] = {}; // the characters and room for the CR
    int length = 0;
};

// Starts the key thread on the session; it runs until the quit request.
void start_key_thread(Session& session);
void key_thread(Session& session);
void dispatch_key(Session& session, TypedLine& line, KeyCode code);
void line_mode_key(Session& session, TypedLine& line, KeyCode code);
