// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR).
// The check value over "123456789" is 0x31C3. Computed with carry-less
// multiplication where the processor has it, else from tables.
#pragma once

#include <cstddef>
#include <cstdint>

void build_crc_table();
uint16_t crc16(const uint8_t* bytes, size_t length);

// The two ways of computing it, for tests and measurements. Without the
// processor's support crc16_by_clmul falls back on the tables.
uint16_t crc16_by_table(const uint8_t* bytes, size_t length);
uint16_t crc16_by_clmul(const uint8_t* bytes, size_t length);
bool crc16_clmul_available();
