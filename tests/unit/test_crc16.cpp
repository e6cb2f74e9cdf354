// CRC-16/XMODEM: the check value, the table and the property the download
// packets rely on (a CRC stored high byte first after its bytes gives 0).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "crc.h" // the simulator's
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
    for (auto& row : table) EXPECT_EQ(crc16(&row.index, 1), row.entry) << int(row.index);
}

// The rule bit by bit, as the polynomial defines it.
uint16_t crc_bitwise(const uint8_t* bytes, size_t length) {
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

TEST(Crc16, EveryLengthAndOffsetMatchesTheBitwiseRule) {
    uint8_t bytes[300];
    uint32_t x = 7;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    for (size_t start = 0; start < 4; ++start)
        for (size_t length = 0; length + start <= sizeof bytes; ++length)
            ASSERT_EQ(crc16(bytes + start, length), crc_bitwise(bytes + start, length))
                << start << " " << length;
}

TEST(Crc16, ExtremeDataMatchesTheBitwiseRule) {
    uint8_t bytes[600];
    for (uint8_t fill : {0x00, 0xFF, 0x80, 0x01}) {
        for (auto& b : bytes) b = fill;
        for (size_t length : {16, 17, 31, 32, 33, 258, 260, 600})
            ASSERT_EQ(crc16(bytes, length), crc_bitwise(bytes, length))
                << int(fill) << " " << length;
    }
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

// The simulator checks every packet with a CRC of its own, written apart
// from the terminal's: the two must agree on every length.
TEST(Crc16, SimulatorsOwnCrcAgreesWithTheTerminals) {
    uint8_t bytes[300];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(sim_crc16_bitwise(check, sizeof check), 0x31C3);
    EXPECT_EQ(sim_crc16(check, sizeof check), 0x31C3);
    for (size_t length = 0; length <= sizeof bytes; ++length) {
        ASSERT_EQ(sim_crc16(bytes, length), crc16(bytes, length)) << length;
        ASSERT_EQ(sim_crc16_bitwise(bytes, length), crc16(bytes, length)) << length;
    }
}
