// Raw sends to the controller: senddata and sendcmd (the arguments joined by
// single spaces, each piece a datagram of its own) and sendhex (bytes given
// as hex digit groups and quoted texts, in one datagram).
#pragma once

#include "commands/command_status.h"

#include <cstddef>

constexpr int SENDHEX_CAPACITY = 200;

struct CommandRecords;
struct Tokens;
CommandStatus send_data_command(CommandRecords& records, const Tokens& line,
                                bool carriage_return); // true: sendcmd; never fails
CommandStatus send_hex_command(CommandRecords& records, const Tokens& line);

// The bytes that the sendhex arguments args[0..count-1] describe. Returns how
// many were collected, or -1 when they would not fit capacity.
int collect_hex_bytes(const char* const* args, int count, unsigned char* bytes, size_t capacity);
