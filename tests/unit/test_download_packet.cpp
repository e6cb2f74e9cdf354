// The packet layouts of the download protocol: the name rule, the DOS time
// fields, the information packet, data packets with their stale tail and the
// packet that says there is no file.
#include <cstring>
#include <ctime>

#include "download/crc16.h"
#include "download/packet.h"
#include "download/progress.h"
#include "download/transfer_result.h"
#include "env_var.h"
#include "platform/platform.h"
#include "test_download_support.h"

using namespace dltest;

namespace {

class Packets : public Fixture {};

std::string packet_bytes(const DownloadPacket& packet) {
    return std::string(reinterpret_cast<const char*>(packet.bytes), PACKET_SIZE);
}

unsigned u16_at(const std::string& p, size_t at) {
    return static_cast<unsigned char>(p[at]) | static_cast<unsigned char>(p[at + 1]) << 8;
}

uint32_t u32_at(const std::string& p, size_t at) {
    return u16_at(p, at) | static_cast<uint32_t>(u16_at(p, at + 2)) << 16;
}

// The CRC as the controller checks it: bytes 0..257, stored high byte first.
void expect_crc_ok(const std::string& p) {
    uint16_t c = crc16(reinterpret_cast<const uint8_t*>(p.data()), 258);
    EXPECT_EQ(static_cast<unsigned char>(p[258]), c >> 8);
    EXPECT_EQ(static_cast<unsigned char>(p[259]), c & 0xFF);
}

// The file's date in local time: with the zone set to UTC, local time is the
// UTC time the test gives.
// Platform-specific: on Windows the layer takes the zone from the system's
// own setting (FileTimeToLocalFileTime), which TZ does not change; there the
// test expects a system set to UTC, as the wine test bed is.
void set_zone(const char* zone) {
    set_env_var("TZ", zone);
    tzset();
}

class InfoPacket : public Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (tz) old_tz_ = tz;
        set_zone("UTC");
    }
    void TearDown() override { set_zone(had_tz_ ? old_tz_.c_str() : nullptr); }
    static time_t utc(int year, int month, int day, int hour, int minute, int second) {
        struct tm t = {};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
#ifdef _WIN32
        return _mkgmtime(&t);
#else
        return timegm(&t);
#endif
    }

  private:
    bool had_tz_ = false;
    std::string old_tz_;
};

TEST(DownloadName, Table) {
    const struct {
        const char* file;
        const char* name;
    } table[] = {
        {"C:\\DIR\\PROG.EXE", "PROG.EXE"},
        {"A:X.BIN", "X.BIN"},
        {"LONGFILENAME1.BIN", "ILENAME1.BIN"},
        {"D:\\work\\verylongname.bin", "longname.bin"},
        {"dir/file.bin", "dir/file.bin"},
        {"C:\\DIR\\", ""},
        {"\\", ""},
        {"", ""},
        {"A.BIN", "A.BIN"},
        {"PROGRAM1.BIN", "PROGRAM1.BIN"},    // exactly 12: whole
        {"PROGRAM12.BIN", "ROGRAM12.BIN"},   // 13: the last 12
        {"\\ABCDEFGHIJK", "ABCDEFGHIJK"},    // separator as the 12th from the end
        {"X\\ABCDEFGHIJKL", "ABCDEFGHIJKL"}, // separator just outside the 12
        {"a/b/c/d/e/f/g/h.bin", "/e/f/g/h.bin"},
        {"C:", ""},
        {"C:\\A:B", "B"},
    };
    for (auto& row : table) {
        char name[INFO_NAME_SIZE];
        std::memset(name, 'x', sizeof name);
        size_t n = info_block_name(row.file, name);
        EXPECT_STREQ(name, row.name) << row.file;
        EXPECT_EQ(n, std::strlen(row.name)) << row.file;
    }
}

TEST(DownloadDosTime, Table) {
    const struct {
        int year, month, day, hour, minute, second;
        DosTime expected;
    } table[] = {
        {2009, 6, 5, 10, 20, 31, {29, 6, 5, 10, 20, 15}},
        {1980, 1, 1, 0, 0, 0, {0, 1, 1, 0, 0, 0}},
        {2107, 12, 31, 23, 59, 59, {127, 12, 31, 23, 59, 29}},
        {1979, 12, 31, 23, 59, 59, {0, 1, 1, 0, 0, 0}},       // before the DOS epoch
        {2108, 1, 1, 0, 0, 0, {127, 12, 31, 23, 59, 29}},     // after its end
        {2016, 12, 31, 23, 59, 60, {36, 12, 31, 23, 59, 29}}, // a leap second
    };
    for (auto& row : table) {
        struct tm t = {};
        t.tm_year = row.year - 1900;
        t.tm_mon = row.month - 1;
        t.tm_mday = row.day;
        t.tm_hour = row.hour;
        t.tm_min = row.minute;
        t.tm_sec = row.second;
        DosTime d = dos_time_of(t);
        const DosTime& e = row.expected;
        EXPECT_EQ(d.year, e.year) << row.year;
        EXPECT_EQ(d.month, e.month) << row.year;
        EXPECT_EQ(d.day, e.day) << row.year;
        EXPECT_EQ(d.hour, e.hour) << row.year;
        EXPECT_EQ(d.minute, e.minute) << row.year;
        EXPECT_EQ(d.seconds_div2, e.seconds_div2) << row.year;
    }
}

TEST_F(InfoPacket, InformationPacketFromTheFile) {
    ScratchFiles dir;
    dir.write("PROG.BIN", pattern(70000));
    dir.set_mtime("PROG.BIN", utc(2009, 6, 5, 10, 20, 31));
    int file = plat_file_open_read("PROG.BIN", false);
    ASSERT_GE(file, 0);
    build_info_block(session.download.file_info, session.download.download_packet,
                     "C:\\WORK\\PROG.BIN", file, 70000);
    plat_file_close(file);

    std::string p = packet_bytes(session.download.download_packet);
    EXPECT_EQ(p.substr(0, 2), std::string("\x1D\x00", 2));
    EXPECT_EQ(p.substr(2, 9), std::string("PROG.BIN\0", 9));
    EXPECT_EQ(u32_at(p, 15), 70000u);
    const unsigned fields[] = {29, 6, 5, 10, 20, 15};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(u16_at(p, 19 + 2 * i), fields[i]) << i;
    EXPECT_EQ(std::memcmp(session.download.file_info.bytes,
                          session.download.download_packet.bytes + 2, INFO_BLOCK_SIZE),
              0);
    expect_crc_ok(p);
    EXPECT_EQ(crc16(session.download.download_packet.bytes, 260), 0);

    char note[32];
    std::snprintf(note, sizeof note, "[crc=%04X,0000]",
                  crc16(session.download.download_packet.bytes, 258));
    EXPECT_EQ(fake::output(), note);
}

TEST_F(InfoPacket, NameBytesAfterTheNulKeepTheEarlierName) {
    ScratchFiles dir;
    dir.write("f", "x");
    int file = plat_file_open_read("f", false);
    ASSERT_GE(file, 0);
    build_info_block(session.download.file_info, session.download.download_packet, "LONGNAME.BIN",
                     file, 1);
    build_info_block(session.download.file_info, session.download.download_packet, "A.B", file, 1);
    plat_file_close(file);
    EXPECT_EQ(packet_bytes(session.download.download_packet).substr(2, 13),
              std::string("A.B\0NAME.BIN\0", 13));
}

TEST_F(Packets, DataPacketsKeepTheStaleTail) {
    ScratchFiles dir;
    std::string content = pattern(257);
    dir.write("F.BIN", content);
    int file = plat_file_open_read("F.BIN", false);
    ASSERT_GE(file, 0);
    open_block_stream(session.download.stream, file);

    ASSERT_EQ(read_next_block(session.download.stream, session.download.download_packet, 257), 256);
    std::string first = packet_bytes(session.download.download_packet);
    EXPECT_EQ(first.substr(0, 2), std::string("\x00\x01", 2));
    EXPECT_EQ(first.substr(2, 256), content.substr(0, 256));
    expect_crc_ok(first);

    ASSERT_EQ(read_next_block(session.download.stream, session.download.download_packet, 1), 1);
    std::string second = packet_bytes(session.download.download_packet);
    EXPECT_EQ(second.substr(0, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(second[2], content[256]);
    EXPECT_EQ(second.substr(3, 255), first.substr(3, 255));
    expect_crc_ok(second);

    // At the end of the file: count 0, the CRC bytes as they were.
    EXPECT_EQ(read_next_block(session.download.stream, session.download.download_packet, 256), 0);
    std::string end = packet_bytes(session.download.download_packet);
    EXPECT_EQ(count_of(end), 0u);
    EXPECT_EQ(end.substr(2), second.substr(2));
    plat_file_close(file);
}

TEST_F(Packets, ABlockIsReadNoFurtherThanAsked) {
    ScratchFiles dir;
    dir.write("F.BIN", pattern(600));
    int file = plat_file_open_read("F.BIN", false);
    ASSERT_GE(file, 0);
    open_block_stream(session.download.stream, file);
    EXPECT_EQ(read_next_block(session.download.stream, session.download.download_packet, 100), 100);
    EXPECT_EQ(count_of(packet_bytes(session.download.download_packet)), 100u);
    EXPECT_EQ(read_next_block(session.download.stream, session.download.download_packet, 1000),
              256); // never more than a block
    plat_file_close(file);
}

TEST_F(Packets, NoFilePacket) {
    for (int i = 0; i < PACKET_SIZE; ++i)
        session.download.download_packet.bytes[i] = static_cast<uint8_t>(i * 3 + 1);
    std::string before = packet_bytes(session.download.download_packet);
    build_no_file_packet(session.download.download_packet);
    std::string p = packet_bytes(session.download.download_packet);
    EXPECT_EQ(p.substr(0, 2), std::string("\0\0", 2));
    EXPECT_EQ(p.substr(2, 256), before.substr(2, 256));
    std::string zeroed = p;
    zeroed[258] = zeroed[259] = 0;
    uint16_t c = crc16(reinterpret_cast<const uint8_t*>(zeroed.data()), 260);
    EXPECT_EQ(static_cast<unsigned char>(p[258]), c >> 8);
    EXPECT_EQ(static_cast<unsigned char>(p[259]), c & 0xFF);
}

// A record made anew is the state at start, whatever another record went
// through: the packet and the information block all zero (the zeros are what
// the first packets carry beyond their count), no transfer ended, no progress
// line waiting to be shown.
TEST_F(Packets, AFreshRecordIsTheStateAtStart) {
    ScratchFiles dir;
    dir.write("F.BIN", pattern(300));
    int file = plat_file_open_read("F.BIN", false);
    ASSERT_GE(file, 0);
    build_info_block(session.download.file_info, session.download.download_packet, "F.BIN", file,
                     300);
    open_block_stream(session.download.stream, file);
    ASSERT_EQ(read_next_block(session.download.stream, session.download.download_packet, 256), 256);
    plat_file_close(file);
    begin_transfer_result(session.download.transfer_result, "F.BIN");
    session.download.transfer_result.end = TransferEnd::naks;
    session.download.progress.first_pending = 1; // the lines of blocks 1 and 2 not yet shown
    session.download.progress.last_pending = 2;
    fake::clear_output();

    DownloadState fresh;
    EXPECT_EQ(packet_bytes(fresh.download_packet), std::string(PACKET_SIZE, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fresh.file_info.bytes), INFO_BLOCK_SIZE),
              std::string(INFO_BLOCK_SIZE, '\0'));
    EXPECT_EQ(fresh.transfer_result.end, TransferEnd::none);
    EXPECT_STREQ(fresh.transfer_result.file, "");
    EXPECT_EQ(fresh.transfer_result.blocks, 0);
    progress_flush(fresh.progress);
    EXPECT_EQ(fake::output(), "") << "no block line of the other record";
    progress_flush(session.download.progress);
    EXPECT_EQ(fake::output(), "{72}\rBlock 1\rBlock 2{07}") << "the other record's lines wait";
}

} // namespace
