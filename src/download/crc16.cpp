#include "download/crc16.h"

namespace {
uint16_t crc16_table[256];
bool crc_table_ready = false;
} // namespace

void build_crc_table() {
    if (crc_table_ready) return;
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = 0;
        uint16_t d = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            if ((crc ^ d) & 0x8000)
                crc = static_cast<uint16_t>((crc << 1) ^ 0x1021);
            else
                crc = static_cast<uint16_t>(crc << 1);
            d = static_cast<uint16_t>(d << 1);
        }
        crc16_table[i] = crc;
    }
    crc_table_ready = true;
}

uint16_t crc16(const uint8_t* bytes, size_t length) {
    build_crc_table();
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>(crc16_table[((crc >> 8) ^ bytes[i]) & 0xFF] ^ (crc << 8));
    return crc;
}
