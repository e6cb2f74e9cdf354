// CRC-16/XMODEM: the check value, the table and the property the download
// packets rely on (a CRC stored high byte first after its bytes gives 0).
#include <gtest/gtest.h>

#include <cstdint>

#include "download/crc16.h"

namespace {

TEST(Crc16, CheckValue) {
    const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16(text, sizeof text), 0x31C3);
}

TEST(Crc16, TableEntries) {
    // Over one byte from crc 0 the result is the table entry of that byte.
    const struct {
        uint8_t index;
        uint16_t entry;
    } table[] = {{0x00, 0x0000}, {0x01, 0x1021}, {0x02, 0x2042},
                 {0x10, 0x1231}, {0x80, 0x9188}, {0xFF, 0x1EF0}};
    build_crc_table();
    build_crc_table(); // a second build changes nothing
    for (auto& row : table) EXPECT_EQ(crc16(&row.index, 1), row.entry) << int(row.index);
}

TEST(Crc16, EmptyIsZero) {
    EXPECT_EQ(crc16(nullptr, 0), 0);
}

TEST(Crc16, StoredHighByteFirstGivesZero) {
    uint8_t packet[260];
    for (int i = 0; i < 258; ++i) packet[i] = static_cast<uint8_t>(i * 31 + 7);
    uint16_t c = crc16(packet, 258);
    packet[258] = static_cast<uint8_t>(c >> 8);
    packet[259] = static_cast<uint8_t>(c & 0xFF);
    EXPECT_EQ(crc16(packet, 260), 0);
}

} // namespace
