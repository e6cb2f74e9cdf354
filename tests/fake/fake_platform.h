// A recording stand-in for the console, keyboard and network half of the OS
// layer, linked into the unit tests in place of the real one.
//
// Output is kept as a transcript: text as it is, a colour change as "{XX}"
// (the attribute in hex), a screen clear as "{CLS}", a title as "{T:...}".
#pragma once

#include <string>
#include <vector>

namespace fake {

struct ExitCalled {
    int code;
};

void reset();         // empties everything and closes the keyboard
std::string errors(); // what was written to the standard error stream
bool colors_on();     // false once plat_out_set_colors(false) was called
std::string output();
void clear_output(); // and the count of writes
// How many writes the output took (flushes with something to write) since
// the last reset or clear_output.
int writes_made();
std::vector<std::string> sent();
void clear_sent();

// Keys: bytes the keyboard will deliver. With keys_open false (the default)
// the input ends once they are used up.
void push_keys(const std::string& bytes);
void set_keys_open(bool open);

// Replies the controller gives, one datagram each, read by plat_recv and
// plat_recv_wait, and all of them at once (up to the most asked) by
// plat_recv_waiting; an empty queue times out (PLAT_TIMED_OUT) on
// plat_recv_wait and plat_recv_waiting.
void push_reply(const std::string& datagram);
int replies_left();
// In the place of a reply: the receive fails with this error.
void push_receive_error(int error);

// Makes the next sends fail with this error (0: sends succeed).
void fail_sends(int error);

} // namespace fake
