// The key thread: reads keys and routes each one, typed characters to the
// controller (or into the line of line mode) and hot keys to their actions.
#pragma once

#include "keyboard/key_codes.h"

struct Link;
struct ModesAndQuit;
struct RunState;

// What the key thread asks of whoever starts it. Called on the key thread.
class KeyHost {
  public:
    virtual void hot_key(KeyCode code) = 0; // codes of 256 and more
    virtual void run_script() = 0;          // --run: the script takes the place of the keys
    virtual void input_ended() = 0;         // keys from a pipe are used up: linger, then end

  protected:
    ~KeyHost() = default;
};

// The key thread's own record: the line being typed in line mode, sent
// with a CR at Enter or when it is full. A fresh one is empty.
struct TypedLine {
    static constexpr int CAPACITY = 80;
    char text[CAPACITY + 1] = {}; // the characters and room for the CR
    int length = 0;
};

// Starts the key thread; it runs until the quit request. It sends typed
// characters on the link (Link, RunState: see send_to_link), reads the modes
// (line mode, the quit request) and sets run_state.key_thread_done as it
// ends. The records and the host outlive it (the program ends without
// joining it).
void start_key_thread(Link& link, RunState& run_state, const ModesAndQuit& modes, KeyHost& host);
void key_thread(Link& link, RunState& run_state, const ModesAndQuit& modes, KeyHost& host);
void dispatch_key(Link& link, RunState& run_state, const ModesAndQuit& modes, KeyHost& host,
                  TypedLine& line, KeyCode code);
// Line mode: a key edits the typed line or, at Enter or when it is full,
// sends it on the link (Link, RunState: see send_to_link).
void line_mode_key(Link& link, RunState& run_state, TypedLine& line, KeyCode code);
