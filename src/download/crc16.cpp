#include "download/crc16.h"

namespace {

constexpr uint32_t POLY = 0x1021; // x^16 + x^12 + x^5 + 1, the x^16 left out

uint16_t crc16_table[256];
// crc_step_table[k][b]: the table entry of byte b followed by k zero bytes,
// so that four bytes are folded into the CRC in one step with the same
// result as four steps of the byte-wise rule.
uint16_t crc_step_table[4][256];
bool crc_table_ready = false;

} // namespace

void build_crc_table() {
    if (crc_table_ready) return;
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = 0;
        uint16_t d = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            if ((crc ^ d) & 0x8000)
                crc = static_cast<uint16_t>((crc << 1) ^ POLY);
            else
                crc = static_cast<uint16_t>(crc << 1);
            d = static_cast<uint16_t>(d << 1);
        }
        crc16_table[i] = crc;
    }
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = crc16_table[i];
        crc_step_table[0][i] = crc;
        for (int k = 1; k < 4; ++k) {
            crc = static_cast<uint16_t>(crc16_table[crc >> 8] ^ (crc << 8));
            crc_step_table[k][i] = crc;
        }
    }
    crc_table_ready = true;
}

uint16_t crc16(const uint8_t* bytes, size_t length) {
    build_crc_table();
    uint16_t crc = 0;
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        crc = static_cast<uint16_t>(crc_step_table[3][((crc >> 8) ^ bytes[i]) & 0xFF] ^
                                    crc_step_table[2][(crc ^ bytes[i + 1]) & 0xFF] ^
                                    crc_step_table[1][bytes[i + 2]] ^
                                    crc_step_table[0][bytes[i + 3]]);
    }
    for (; i < length; ++i)
        crc = static_cast<uint16_t>(crc16_table[((crc >> 8) ^ bytes[i]) & 0xFF] ^ (crc << 8));
    return crc;
}
