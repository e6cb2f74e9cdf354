/*
 * Builds the bytes of the download protocol's packets: the information packet that names the file
 * and gives its size and time, the data packets read from the file through a buffer, and the "no
 * file" packet. Every multi-byte field goes out little-endian through put_u16 and put_u32, except
 * the CRC, which is high byte first. open_block_stream must come before read_next_block on each
 * newly opened file. Each builder ends by setting the CRC, since it covers the count and data
 * written before it.
 */
#include "download/packet.h"

#include <cstring>

#include "core/console.h"
#include "download/crc16.h"
#include "platform/platform.h"

// Low byte first: 0x1234 stores 0x34 then 0x12; bits above 16 are dropped.
void put_u16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void put_u32(uint8_t* at, uint32_t value) {
    put_u16(at, value & 0xFFFF);
    put_u16(at + 2, value >> 16);
}

// Reads back the little-endian count that put_u16 stored in bytes 0 and 1.
uint32_t packet_count(const DownloadPacket& packet) {
    return packet.bytes[0] | (static_cast<uint32_t>(packet.bytes[1]) << 8);
}

// Only the last 12 characters are searched for a separator. For example, "C:\DIR\PROG.BIN" (15
// characters) finds the '\' at index 6, so start is 7 and the name is "PROG.BIN" (8 characters).
size_t info_block_name(const char* file, char name[INFO_NAME_SIZE]) {
    size_t length = std::strlen(file);
    size_t start = length > INFO_NAME_SIZE - 1 ? length - (INFO_NAME_SIZE - 1) : 0;
    for (size_t k = 1; k <= INFO_NAME_SIZE - 1 && k <= length; ++k) {
        char c = file[length - k];
        if (c == ':' || c == '\\') {
            start = length - k + 1;
            break;
        }
    }
    size_t n = length - start;
    std::memcpy(name, file + start, n);
    name[n] = 0;
    return n;
}

DosTime dos_time_of(const struct tm& local) {
    int year = local.tm_year + 1900;
    if (year < 1980) return DosTime{0, 1, 1, 0, 0, 0};
    if (year > 2107) return DosTime{127, 12, 31, 23, 59, 29};
    int seconds_div2 = local.tm_sec / 2;
    // tm_sec may be 60, which gives 30 halves; the field holds at most 29.
    if (seconds_div2 > 29) seconds_div2 = 29; // a leap second
    return DosTime{static_cast<uint16_t>(year - 1980),   static_cast<uint16_t>(local.tm_mon + 1),
                   static_cast<uint16_t>(local.tm_mday), static_cast<uint16_t>(local.tm_hour),
                   static_cast<uint16_t>(local.tm_min),  static_cast<uint16_t>(seconds_div2)};
}

uint16_t set_packet_crc(DownloadPacket& packet) {
    uint16_t c = crc16(packet.bytes, PACKET_CRC_HIGH);
    packet.bytes[PACKET_CRC_HIGH] = static_cast<uint8_t>(c >> 8);
    packet.bytes[PACKET_CRC_LOW] = static_cast<uint8_t>(c & 0xFF);
    return c;
}

void build_info_block(FileInfoBlock& info_block, DownloadPacket& packet, const char* file_name,
                      int file, uint32_t size) {
    uint8_t* info = info_block.bytes;
    // Only the name and its NUL are written: the bytes after the NUL keep
    // what a longer earlier name left there.
    info_block_name(file_name, reinterpret_cast<char*>(info + INFO_NAME));
    put_u32(info + INFO_SIZE, size);

    // A file whose time cannot be read is sent as changed at the start of
    // the DOS epoch.
    struct tm local;
    std::memset(&local, 0, sizeof local);
    local.tm_year = 80;
    local.tm_mday = 1;
    plat_file_mtime(file, &local);
    DosTime t = dos_time_of(local);
    put_u16(info + INFO_YEAR, t.year);
    put_u16(info + INFO_MONTH, t.month);
    put_u16(info + INFO_DAY, t.day);
    put_u16(info + INFO_HOUR, t.hour);
    put_u16(info + INFO_MINUTE, t.minute);
    put_u16(info + INFO_SECONDS_DIV2, t.seconds_div2);

    // The whole 29-byte block is copied, so any bytes left after the name's NUL go out as well.
    std::memcpy(packet.bytes + PACKET_DATA, info, INFO_BLOCK_SIZE);
    // The count is written after the data and before the CRC, because the CRC covers both.
    put_u16(packet.bytes, INFO_BLOCK_SIZE);
    uint16_t c = set_packet_crc(packet);
    // Prints the CRC that was stored, then the CRC of all 260 bytes including it.
    con_printf("[crc=%04X,%04X]", c, crc16(packet.bytes, PACKET_SIZE));
}

void open_block_stream(BlockStream& stream, int file) {
    stream.file = file;
    stream.start = stream.end = 0;
}

int read_next_block(BlockStream& stream, DownloadPacket& packet, uint32_t wanted) {
    // A request of 300 bytes is cut to 256 bytes, one packet's data.
    if (wanted > BLOCK_SIZE) wanted = BLOCK_SIZE;
    uint8_t* data = packet.bytes + PACKET_DATA;
    uint32_t got = 0;
    while (got < wanted) { // a block is read whole unless the file ends first
        if (stream.start == stream.end) {
            int n = plat_file_read(stream.file, stream.buffer, STREAM_BUFFER_SIZE);
            // A read of zero or less ends the block short, and the caller sees fewer bytes than it
            // asked for.
            if (n <= 0) break;
            stream.start = 0;
            stream.end = static_cast<uint32_t>(n);
        }
        uint32_t take = stream.end - stream.start;
        if (take > wanted - got) take = wanted - got;
        std::memcpy(data + got, stream.buffer + stream.start, take);
        stream.start += take;
        got += take;
    }
    put_u16(packet.bytes, got);
    // A count of 0 leaves the old CRC bytes in place.
    if (got != 0) set_packet_crc(packet);
    return static_cast<int>(got);
}

void build_no_file_packet(DownloadPacket& packet) {
    uint8_t* p = packet.bytes;
    put_u16(p, 0);
    // The CRC bytes are zeroed first because this CRC is taken over all 260 bytes, including them.
    p[PACKET_CRC_HIGH] = 0;
    p[PACKET_CRC_LOW] = 0;
    uint16_t c = crc16(p, PACKET_SIZE);
    p[PACKET_CRC_HIGH] = static_cast<uint8_t>(c >> 8);
    p[PACKET_CRC_LOW] = static_cast<uint8_t>(c & 0xFF);
}
