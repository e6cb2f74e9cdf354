// The key reader: raw console input, one key code at a time, and the echoing
// line reader that every prompt uses.
#pragma once

#include <cstddef>

#include "keyboard/key_codes.h"

void init_key_input();

// Never blocks: the next key code, or 0 when no key is waiting.
KeyCode read_key();

// Between the lines of a script: reads the keys that are waiting, without
// blocking, and returns the first Esc or Alt+X among them (0 when there is
// none). The other keys are kept, in order, for read_key.
KeyCode take_stop_key();

// The same for any of the `count` codes of `wanted`: the first of them among
// the keys held back or waiting is taken (0 when none); the others are kept,
// in order, for read_key.
KeyCode take_key_among(const KeyCode* wanted, int count);

// Blocks until a key may be waiting or timeout_ms passes (-1: no limit); it
// also ends early so that a lone Esc is decided on time. Callers loop:
// read_key until 0, then wait_for_key.
void wait_for_key(int timeout_ms);

// Reads a line with echo and Backspace until Enter. The buffer always ends
// up holding the terminated text; characters past capacity-1 are ignored
// until Backspace or Enter. Returns the buffer when the line is not empty,
// nullptr for an empty line. When the input has ended for good, the line is
// taken as if Enter had been pressed. Alt+X ends the line as an empty one
// and is kept for read_key, so that it quits as everywhere else
// (quit_key_waiting tells the prompt's caller).
char* read_line(char* buffer, size_t capacity);

// An Alt+X is held back for read_key (read_line ended on it).
bool quit_key_waiting();

// The keyboard has one reader at a time. The key thread takes it for each
// read_key; a thread reading a whole line holds it for the whole line, so
// that the key thread cannot take those keystrokes meanwhile.
class KeyboardOwner {
  public:
    KeyboardOwner();
    ~KeyboardOwner();
    KeyboardOwner(const KeyboardOwner&) = delete;
    KeyboardOwner& operator=(const KeyboardOwner&) = delete;
};

// True once the input has ended for good (a closed pipe or terminal).
bool key_input_ended();
