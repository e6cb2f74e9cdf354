#include "download/crc16.h"

namespace {

constexpr uint32_t POLY = 0x1021; // x^16 + x^12 + x^5 + 1, the x^16 left out

// step[k][b]: the CRC of byte b followed by k zero bytes, from crc 0, so that
// four bytes are folded into the CRC in one step with the same result as four
// steps of the byte-wise rule. step[0] is the byte-wise rule's own table.
struct CrcTables {
    uint16_t step[4][256];
};

constexpr CrcTables make_crc_tables() {
    CrcTables t{};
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
        t.step[0][i] = crc;
    }
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = t.step[0][i];
        for (int k = 1; k < 4; ++k) {
            crc = static_cast<uint16_t>(t.step[0][crc >> 8] ^ (crc << 8));
            t.step[k][i] = crc;
        }
    }
    return t;
}

constexpr CrcTables crc_tables = make_crc_tables();

static_assert(crc_tables.step[0][0x01] == 0x1021 && crc_tables.step[0][0xFF] == 0x1EF0);

} // namespace

uint16_t crc16(const uint8_t* bytes, size_t length) {
    const auto& step = crc_tables.step;
    uint16_t crc = 0;
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        crc = static_cast<uint16_t>(step[3][((crc >> 8) ^ bytes[i]) & 0xFF] ^
                                    step[2][(crc ^ bytes[i + 1]) & 0xFF] ^ step[1][bytes[i + 2]] ^
                                    step[0][bytes[i + 3]]);
    }
    for (; i < length; ++i)
        crc = static_cast<uint16_t>(step[0][((crc >> 8) ^ bytes[i]) & 0xFF] ^ (crc << 8));
    return crc;
}
