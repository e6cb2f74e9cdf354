/*
 * Computes the same CRC two ways; the table is filled by the bitwise function, so both give equal
 * results.
 */
#include "crc.h"

uint16_t sim_crc16_bitwise(const uint8_t* bytes, size_t length) {
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

namespace {

struct Table {
    uint16_t entry[256];
    Table() {
        for (int b = 0; b < 256; ++b) {
            uint8_t byte = static_cast<uint8_t>(b);
            entry[b] = sim_crc16_bitwise(&byte, 1);
        }
    }
};

} // namespace

uint16_t sim_crc16(const uint8_t* bytes, size_t length) {
    static const Table table;
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ table.entry[(crc >> 8) ^ bytes[i]]);
    return crc;
}
