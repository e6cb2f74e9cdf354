// The simulator's own CRC-16/XMODEM (polynomial 0x1021, initial 0, no
// reflection, no final XOR), written apart from the terminal's so that a
// fault in either shows up as a CRC error between them.
#pragma once

#include <cstddef>
#include <cstdint>

// Bit by bit, the rule itself.
uint16_t sim_crc16_bitwise(const uint8_t* bytes, size_t length);
// A byte at a time, from a table that the bitwise rule fills on first use
// (a download checks a CRC per packet; the bitwise loop would make the
// simulator the slower end of a download benchmark).
uint16_t sim_crc16(const uint8_t* bytes, size_t length);
