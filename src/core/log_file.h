// The log of received data: the raw bytes of the controller's and the
// port-23 datagrams, appended to a file. Writes (main thread) and the close
// (key thread) are serialised by the record's lock.
#pragma once

#include <cstddef>

#include "core/shared_records.h"

// Appends a datagram when log mode is on and a file is open. False when the
// write failed and logging stopped (said in one line).
bool log_received(LogState& log_state, const unsigned char* bytes, size_t length);
// Opens (creating when missing) and positions at the end; 0 on success.
int log_open(LogState& log_state, const char* name);
void log_close(LogState& log_state);
bool log_is_open(LogState& log_state);
