// File download end to end: the terminal under a pty sends files to the
// controller simulator, which saves them and records every datagram. Covers
// the packet layout byte for byte, the controller's refusals and silence,
// files that cannot be opened or shrink while sent, and what follows a
// download: run commands in pieces, the auto-download series, F5.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <sys/time.h>
#include <unistd.h>

#include "session.h"
#include "waits.h"

using namespace e2e;

namespace {

constexpr size_t PACKET = 260;
const std::string TIME_TEXT = "Transfer time is: ";

unsigned u16_at(const std::string& p, size_t at) {
    return static_cast<unsigned char>(p[at]) | static_cast<unsigned char>(p[at + 1]) << 8;
}

uint32_t u32_at(const std::string& p, size_t at) {
    return u16_at(p, at) | static_cast<uint32_t>(u16_at(p, at + 2)) << 16;
}

// CRC-16/XMODEM, bit by bit: an independent check of the terminal's table.
uint16_t crc_of(const std::string& bytes) {
    uint16_t crc = 0;
    for (unsigned char b : bytes) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

void expect_crc_big_endian(const std::string& p) {
    uint16_t c = crc_of(p.substr(0, 258));
    EXPECT_EQ(static_cast<unsigned char>(p[258]), c >> 8);
    EXPECT_EQ(static_cast<unsigned char>(p[259]), c & 0xFF);
}

std::string content_of(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// The simulator (echoing what it gets) and a terminal connected to it, in a
// directory of its own, with `ini` as its settings when given.
SessionSetup download_setup(const std::vector<std::string>& sim_args = {},
                            const std::string& ini = "") {
    SessionSetup setup;
    setup.sim_args = sim_args;
    setup.ini = ini;
    setup.ini_names_sim = true;
    setup.probe = false;
    return setup;
}

// F9 with no program set: the terminal asks for the name when the
// simulator's '!' comes, and the name is typed. Returns the screen mark
// from before the key.
size_t begin_download_with_f9(LinkedSession& s, const std::string& typed) {
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::f(9));
    EXPECT_TRUE(s.terminal->wait_for("Input filename:", WAIT, mark));
    std::this_thread::sleep_for(50ms); // the prompt holds the keyboard by now
    s.terminal->type(typed + "\r");
    return mark;
}

// The same, to the end of the transfer. Returns the screen from the key on.
std::string download_with_f9(LinkedSession& s, const std::string& typed, Duration limit = WAIT) {
    size_t mark = begin_download_with_f9(s, typed);
    // A transfer ends with its time; a file that cannot be opened, without.
    EXPECT_TRUE(eventually(
        [&] {
            std::string screen = s.terminal->screen_since(mark);
            return screen.find(TIME_TEXT) != std::string::npos ||
                   screen.find("Cannot open file:") != std::string::npos;
        },
        limit))
        << s.terminal->screen_since(mark);
    return s.terminal->screen_since(mark);
}

TEST(Download, FilesAreSavedWholeAndPacketsMatchTheLayout) {
    LinkedSession s(download_setup());
    const size_t sizes[] = {0, 1, 256, 257, 1048576 + 77};
    struct tm when = {};
    when.tm_year = 2009 - 1900;
    when.tm_mon = 5;
    when.tm_mday = 5;
    when.tm_hour = 10;
    when.tm_min = 20;
    when.tm_sec = 31;
    when.tm_isdst = -1;
    time_t mtime = mktime(&when);

    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string name = "F" + std::to_string(size) + ".BIN";
        std::string content = content_of(size, static_cast<unsigned>(size));
        s.dir.write(name, content);
        struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimes(s.dir.file(name).c_str(), times), 0);

        size_t before = s.sim.received().size();
        std::string screen = download_with_f9(s, name, 30000ms);
        ASSERT_TRUE(s.sim.wait_event("saved " + name + " " + std::to_string(size)));
        EXPECT_EQ(s.sim.saved(name), content);
        size_t blocks = (size + 255) / 256;
        EXPECT_NE(screen.find("Send file info. total " + std::to_string(blocks) + " blocks"),
                  std::string::npos);
        EXPECT_NE(screen.find("Load file:" + name), std::string::npos);

        auto packets = s.packets_from(before);
        ASSERT_EQ(packets.size(), blocks + 1);
        const std::string& info = packets[0];
        EXPECT_EQ(u16_at(info, 0), 29u);
        EXPECT_EQ(std::string(info.c_str() + 2), name);
        EXPECT_EQ(u32_at(info, 15), size);
        const unsigned fields[] = {29, 6, 5, 10, 20, 15};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(u16_at(info, 19 + 2 * i), fields[i]) << i;
        expect_crc_big_endian(info);
        for (size_t b = 1; b <= blocks; ++b) {
            const std::string& p = packets[b];
            size_t count = std::min<size_t>(256, size - (b - 1) * 256);
            ASSERT_EQ(u16_at(p, 0), count) << b;
            EXPECT_EQ(p.substr(2, count), content.substr((b - 1) * 256, count)) << b;
            expect_crc_big_endian(p);
        }
        if (size == 257) {
            // The tail of the last packet is what the first data packet left.
            EXPECT_EQ(packets[2].substr(3, 255), packets[1].substr(3, 255));
        }
    }
}

TEST(Download, CannotOpenSendsTheEmptyPacket) {
    LinkedSession s(download_setup());
    std::string screen = download_with_f9(s, "C:\\TMP\\MISSING.BIN");
    EXPECT_NE(screen.find("Load file:MISSING.BIN"), std::string::npos);
    EXPECT_NE(screen.find("Cannot open file:MISSING.BIN"), std::string::npos);
    ASSERT_TRUE(s.sim.wait_event("cannot-open packet"));
    auto packets = s.packets_from(0);
    ASSERT_EQ(packets.size(), 1u);
    std::string p = packets[0];
    EXPECT_EQ(u16_at(p, 0), 0u);
    std::string zeroed = p;
    zeroed[258] = zeroed[259] = 0;
    uint16_t c = crc_of(zeroed);
    EXPECT_EQ(static_cast<unsigned char>(p[258]), c >> 8);
    EXPECT_EQ(static_cast<unsigned char>(p[259]), c & 0xFF);
}

TEST(Download, FileShortenedWhileSentEndsCleanly) {
    // The answer to block 1 comes late; meanwhile the file loses all but its
    // first block. The terminal reads ahead 64 KiB (256 blocks), so it finds
    // the end at block 257.
    LinkedSession s(download_setup({"--delay-reply", "1:1500"}));
    s.dir.write("CUT.BIN", content_of(200000, 5));
    size_t mark = begin_download_with_f9(s, "CUT.BIN");
    ASSERT_TRUE(eventually([&] { return s.packets_from(0).size() >= 2; }));
    ASSERT_EQ(truncate(s.dir.file("CUT.BIN").c_str(), 256), 0);
    ASSERT_TRUE(s.terminal->wait_for(TIME_TEXT, WAIT, mark));
    std::string screen = s.terminal->screen_since(mark);
    EXPECT_NE(screen.find("File ended early at block 257 of 782:CUT.BIN"), std::string::npos);
    // The controller is told that nothing more comes and drops the part.
    EXPECT_TRUE(s.sim.wait_event("cannot-open packet"));
    auto packets = s.packets_from(0);
    ASSERT_EQ(packets.size(), 258u);
    EXPECT_EQ(u16_at(packets[257], 0), 0u);
    EXPECT_FALSE(s.sim.wait_event("saved", 300ms));
}

TEST(Download, SimulatorHearsOtherSendersDuringADownload) {
    // The answer to block 1 comes late, so the download is under way when
    // another sender speaks: the simulator takes it as its peer's console
    // input, ends download mode and echoes to the new peer.
    LinkedSession s(download_setup({"--delay-reply", "1:1000"}));
    s.dir.write("SLOW.BIN", content_of(2000, 7));
    begin_download_with_f9(s, "SLOW.BIN");
    ASSERT_TRUE(eventually([&] { return s.packets_from(0).size() >= 2; }));
    UdpPeer other;
    other.send_to("127.0.0.1", s.sim.port(), "hello");
    EXPECT_TRUE(s.sim.wait_event("peer 127.0.0.1:" + std::to_string(other.port())));
    EXPECT_TRUE(s.sim.wait_event("download aborted by console input"));
    std::string echo;
    ASSERT_TRUE(other.recv(&echo));
    EXPECT_EQ(echo, "hello");
}

// The settings file of the working directory sets the program, its
// parameters and the auto-download list.
std::vector<std::string> datagrams_after_last_packet(Sim& sim) {
    auto all = sim.received();
    size_t last = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].size() == PACKET) last = i + 1;
    return std::vector<std::string>(all.begin() + static_cast<long>(last), all.end());
}

struct RunCase {
    const char* key_name;
    std::string key;
    std::string marker;
    std::vector<std::string> after;
};

class RunAfterDownload : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunAfterDownload, PiecesFollowTheLastReply) {
    const RunCase& c = GetParam();
    LinkedSession s(download_setup({}, "FPROG.BIN A5 Aabc\n"));
    std::string content = content_of(700, 6);
    s.dir.write("PROG.BIN", content);
    size_t mark = s.terminal->mark();
    s.terminal->type(c.key);
    ASSERT_TRUE(s.terminal->wait_for(c.marker, WAIT, mark));
    ASSERT_TRUE(s.terminal->wait_for("Load file:PROG.BIN", WAIT, mark));
    ASSERT_TRUE(s.terminal->wait_for(TIME_TEXT, WAIT, mark));
    ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700"));
    EXPECT_EQ(s.sim.saved("PROG.BIN"), content);
    ASSERT_TRUE(
        eventually([&] { return datagrams_after_last_packet(s.sim).size() >= c.after.size(); }));
    // Behind a marker: a late extra datagram is in the list, and fails it.
    size_t first = 0;
    auto so_far = s.sim.received();
    for (size_t i = 0; i < so_far.size(); ++i)
        if (so_far[i].size() == PACKET) first = i + 1;
    EXPECT_EQ(received_until_marker(*s.terminal, s.sim, first), c.after);
    ASSERT_TRUE(s.sim.wait_event("run "));
}

INSTANTIATE_TEST_SUITE_P(
    Download, RunAfterDownload,
    ::testing::Values(
        RunCase{"F8", keys::f(8), "[F8]", {"PROG.BIN", " ", "5", " ", "abc", "\r"}},
        RunCase{"F10", keys::f(10), "[F10][ALT_F10]", {"runr", " ", "5", " ", "abc", "\r"}}),
    [](const ::testing::TestParamInfo<RunCase>& case_info) {
        return std::string(case_info.param.key_name);
    });

TEST(Download, SeriesOfThreeFiles) {
    LinkedSession s(download_setup({}, "Xa.bin Xb.bin Xc.bin\n"));
    std::vector<std::string> names = {"a.bin", "b.bin", "c.bin"};
    for (size_t i = 0; i < names.size(); ++i)
        s.dir.write(names[i], content_of(300 + i * 200, 10 + i));
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::alt_f(9));
    ASSERT_TRUE(s.terminal->wait_for("[ALT_F9]", WAIT, mark));
    // The list is printed after "LOAD\r" has gone out, so the first download's
    // output may come between its items: each item in order is what counts.
    ASSERT_TRUE(s.terminal->wait_for("[2=c.bin]", WAIT, mark));
    std::string screen = s.terminal->screen_since(mark);
    size_t at = 0;
    for (const char* item : {"[ALT_F9]", "[0=a.bin]", "[1=b.bin]", "[2=c.bin]"}) {
        size_t found = screen.find(item, at);
        ASSERT_NE(found, std::string::npos) << item;
        at = found;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(s.sim.wait_event("saved " + names[i]));
        EXPECT_EQ(s.sim.saved(names[i]), content_of(300 + i * 200, 10 + i));
    }
    // "LOAD\r" once from Alt+F9 and after the first two downloads only.
    std::vector<size_t> loads, infos;
    auto all = received_until_marker(*s.terminal, s.sim, 0);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == "LOAD\r") loads.push_back(i);
        if (all[i].size() == PACKET && u16_at(all[i], 0) == 29) infos.push_back(i);
    }
    ASSERT_EQ(loads.size(), 3u);
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_LT(loads[0], infos[0]);
    EXPECT_LT(infos[0], loads[1]);
    EXPECT_LT(loads[1], infos[1]);
    EXPECT_LT(infos[1], loads[2]);
    EXPECT_LT(loads[2], infos[2]);
    size_t last_packet = all.size();
    while (last_packet > 0 && all[last_packet - 1].size() != PACKET) --last_packet;
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(last_packet), all.end()),
              std::vector<std::string>{});
}

TEST(Download, F5SendsTheRunCommandInOneDatagram) {
    LinkedSession s(download_setup({}, "FPROG.BIN A5 Aabc\n"));
    size_t before = s.sim.received().size();
    s.terminal->type(keys::f(5));
    EXPECT_EQ(received_until_marker(*s.terminal, s.sim, before),
              std::vector<std::string>{"PROG.BIN 5 abc\r"});
    size_t after_f5 = s.sim.received().size();
    s.terminal->type(keys::alt_f(5));
    EXPECT_EQ(received_until_marker(*s.terminal, s.sim, after_f5),
              std::vector<std::string>{"runr 5 abc\r"});
}

} // namespace
