// The two records of the block download protocol, as packed byte layouts.
//
// DownloadPacket, 260 bytes, sent whole every time:
//   0   count   u16 little-endian: 29 information, 1..256 data, 0 "no file"
//   2   data    256 bytes; bytes beyond count are what an earlier packet left
//   258 CRC-16/XMODEM of bytes 0..257, high byte first (258), low byte (259)
//
// FileInfoBlock, 29 bytes at the start of data in the information packet,
// all fields little-endian:
//   0  name[13] (at most 12 characters and a NUL)   13 size u32
//   17 year-1980  19 month  21 day  23 hour  25 minute  27 seconds/2  (u16 each)
//
// Every field is written byte by byte; no struct is ever laid over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "download/download_state.h"

constexpr int BLOCK_SIZE = 256;
constexpr int PACKET_DATA = 2;
constexpr int PACKET_CRC_HIGH = 258;
constexpr int PACKET_CRC_LOW = 259;

constexpr int INFO_NAME = 0;
constexpr int INFO_NAME_SIZE = 13;
constexpr int INFO_SIZE = 13;
constexpr int INFO_YEAR = 17;
constexpr int INFO_MONTH = 19;
constexpr int INFO_DAY = 21;
constexpr int INFO_HOUR = 23;
constexpr int INFO_MINUTE = 25;
constexpr int INFO_SECONDS_DIV2 = 27;

// The records themselves (DownloadPacket, FileInfoBlock, BlockStream) are in
// download/download_state.h, held by the main thread's DownloadState.

// A file's modification time as the DOS (FAT) encoding holds it.
struct DosTime {
    uint16_t year; // minus 1980
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t seconds_div2;
};

void put_u16(uint8_t* at, uint32_t value);
void put_u32(uint8_t* at, uint32_t value);
uint32_t packet_count(const DownloadPacket& packet);

// The name the controller is told: the characters after the last ':' or '\\'
// among the last 12, else the last 12 characters (the whole text when it is
// shorter). '/' is no separator. Writes at most 12 characters and a NUL.
size_t info_block_name(const char* file, char name[INFO_NAME_SIZE]);

// Local broken-down time to the DOS fields. The encoding holds the years 1980
// to 2107: an earlier time is sent as 1 January 1980 00:00:00, a later one as
// 31 December 2107 23:59:58.
DosTime dos_time_of(const struct tm& local);

// Stores crc16 of bytes 0..257 in bytes 258 (high) and 259 (low); returns it.
uint16_t set_packet_crc(DownloadPacket& packet);

// The information packet for the open file: info filled and copied to the
// packet's data, count 29, CRC set; prints "[crc=%04X,%04X]".
void build_info_block(FileInfoBlock& info, DownloadPacket& packet, const char* file_name, int file,
                      uint32_t size);

// The file being sent is read through the stream's buffer. open_block_stream
// starts on a newly opened file; read_next_block reads the next block of at
// most `wanted` (<= 256) bytes into the packet's data and stores their number
// in count; the CRC is set when it is not 0. Returns the bytes read: 0 at the
// end of the file or on a read failure.
void open_block_stream(BlockStream& stream, int file);
int read_next_block(BlockStream& stream, DownloadPacket& packet, uint32_t wanted);

// The packet that tells the controller there is no file: count 0, data
// untouched, CRC over all 260 bytes taken with the CRC bytes zeroed.
void build_no_file_packet(DownloadPacket& packet);
