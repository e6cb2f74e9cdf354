// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR).
// The check value over "123456789" is 0x31C3. Computed from tables made at
// compile time, four bytes a step.
#pragma once

#include <cstddef>
#include <cstdint>

uint16_t crc16(const uint8_t* bytes, size_t length);
