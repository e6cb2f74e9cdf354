/*
 * Receives a file sent as fixed-size packets and saves it in dir_. handle checks each packet's CRC
 * and routes packet 0 to handle_info, which checks the name and opens a temporary file, and later
 * packets to handle_data, which buffers their bytes. finish flushes them, closes the file and
 * renames it. Each call returns the reply byte (ACK, NAK or CAN) with any console text; active_
 * goes false once the download is saved, refused or failed.
 */
#include "download.h"

#include "crc.h"
#include "events.h"
#include "os.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr char ack = 0x06;
constexpr char nak = 0x15;
constexpr char cancel = 0x18;
constexpr unsigned info_count = 29;
constexpr size_t write_chunk = size_t{64} * 1024;

// Little-endian fields: bytes 0x1D 0x00 read as 29.
unsigned u16_at(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t u32_at(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The CRC rule of the "cannot open" packet: over all 260 bytes with the
// CRC bytes taken as zero, stored high byte first.

// Why a file name is refused, or nullptr when it is fine.
const char* refuse_reason(const std::string& name) {
    // These rules keep the name a single plain component, so the saved file lands directly in
    // dir_.
    if (name.empty()) return "empty";
    if (name[0] == '.') return "starts with a dot";
    if (name.find("..") != std::string::npos) return "contains ..";
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c == ':') return "contains a path separator";
        if (c < 0x20 || c == 0x7F) return "contains a control character";
    }
    return nullptr;
}

} // namespace

bool cannot_open_crc_ok(const uint8_t* packet) {
    uint8_t copy[packet_size];
    std::memcpy(copy, packet, packet_size);
    copy[258] = copy[259] = 0;
    uint16_t c = sim_crc16(copy, packet_size);
    return packet[258] == (c >> 8) && packet[259] == (c & 0xFF);
}

void Download::begin() {
    discard();
    active_ = true;
    index_ = 0;
}

void Download::discard() {
    pending_.clear();
    if (fd_ >= 0) {
        os_close_file(fd_, -1);
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        os_remove_file(temp_path_);
        temp_path_.clear();
    }
}

void Download::abort(const char* why) {
    // Does nothing when no download runs, so the abort event is logged at most once per download.
    if (!active_) return;
    discard();
    active_ = false;
    event("download aborted %s", why);
}

PacketResult Download::handle(const uint8_t* packet) {
    // Each attempt at packet 0 resets the start time, so a resent info packet restarts the timing.
    if (index_ == 0) first_packet_ = std::chrono::steady_clock::now();
    unsigned count = u16_at(packet);
    // A count of zero marks the sender's cannot-open packet; it ends the download with ACK and
    // drops any partial file.
    if (count == 0) {
        if (!cannot_open_crc_ok(packet)) {
            event("crc-error packet %ld", index_);
            return {std::string(1, nak), ""};
        }
        event("cannot-open packet");
        discard();
        active_ = false;
        return {std::string(1, ack), ""};
    }
    // With its CRC stored high byte first at the end, an intact packet's CRC over all its bytes is
    // zero.
    if (sim_crc16(packet, packet_size) != 0) {
        event("crc-error packet %ld", index_);
        return {std::string(1, nak), ""};
    }
    return index_ == 0 ? handle_info(packet) : handle_data(packet, count);
}

PacketResult Download::handle_info(const uint8_t* packet) {
    unsigned count = u16_at(packet);
    if (count != info_count) {
        event("bad-count packet 0 %u", count);
        return {std::string(1, nak), ""};
    }
    const uint8_t* info = packet + 2;
    // The name field is 13 bytes; with no NUL in them the name is 13 long and refused, so at most
    // 12 characters pass. info_count 29 is 13 name bytes, 4 size bytes and six 2-byte date fields.
    const void* nul = std::memchr(info, 0, 13);
    std::string name(reinterpret_cast<const char*>(info),
                     nul ? static_cast<const uint8_t*>(nul) - info : 13);
    if (name.size() > 12 || refuse_reason(name)) {
        event("refused name %s", name.c_str());
        active_ = false;
        return {std::string(1, cancel), "\r\nRefused file name\r\n> "};
    }
    size_ = u32_at(info + 13);
    struct tm when {};
    // The year counts from 1980 (tm_year counts from 1900, hence 80 +) and seconds are stored
    // halved.
    when.tm_year = 80 + static_cast<int>(u16_at(info + 17));
    when.tm_mon = static_cast<int>(u16_at(info + 19)) - 1;
    when.tm_mday = static_cast<int>(u16_at(info + 21));
    when.tm_hour = static_cast<int>(u16_at(info + 23));
    when.tm_min = static_cast<int>(u16_at(info + 25));
    when.tm_sec = 2 * static_cast<int>(u16_at(info + 27));
    event("info %s %u %04d-%02d-%02d %02d:%02d:%02d", name.c_str(), size_, when.tm_year + 1900,
          when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    // tm_isdst -1 lets mktime decide on daylight saving; when mktime fails, mtime_ is -1.
    when.tm_isdst = -1;
    time_t t = mktime(&when);
    mtime_ = t == static_cast<time_t>(-1) ? -1 : static_cast<long long>(t);

    // Any earlier temp file is dropped first; index_ moves to 1 only once the new file exists, so
    // a refused or failed packet 0 leaves index_ at 0.
    discard();
    fd_ = os_create_temp_file(dir_, temp_path_);
    if (fd_ < 0) {
        event("error cannot create a file in %s: %s", dir_.c_str(), os_file_error_text().c_str());
        active_ = false;
        return {std::string(1, cancel), "\r\nCannot create file\r\n> "};
    }
    name_ = name;
    received_ = 0;
    index_ = 1;
    // A zero-size file completes on its info packet alone.
    if (size_ == 0) return finish();
    return {std::string(1, ack), ""};
}

PacketResult Download::handle_data(const uint8_t* packet, unsigned count) {
    uint32_t remaining = size_ - received_;
    // Bounding count by what remains keeps received_ from passing size_, so the last packet
    // reaches finish exactly.
    if (count > 256 || count > remaining) {
        event("bad-count packet %ld %u", index_, count);
        return {std::string(1, nak), ""};
    }
    // The data is gathered and written in large pieces: a write per packet
    // would be most of the simulator's work per packet.
    pending_.append(reinterpret_cast<const char*>(packet + 2), count);
    if (pending_.size() >= write_chunk && !write_pending())
        return {std::string(1, cancel), "\r\nWrite error\r\n> "};
    received_ += count;
    ++index_;
    if (received_ == size_) return finish();
    return {std::string(1, ack), ""};
}

// Writes the gathered data; on failure the partial file is dropped and
// download mode ends.
bool Download::write_pending() {
    if (!os_write_file(fd_, pending_.data(), pending_.size())) {
        event("error writing %s: %s", name_.c_str(), os_file_error_text().c_str());
        discard();
        active_ = false;
        return false;
    }
    pending_.clear();
    return true;
}

PacketResult Download::finish() {
    if (!write_pending()) return {std::string(1, cancel), "\r\nWrite error\r\n> "};
    active_ = false;
    // The file is closed with the transmitted time; until the rename it sits under temp_path_, so
    // the final name appears only once every byte is written.
    os_close_file(fd_, mtime_);
    fd_ = -1;
    std::string final_path = dir_ + "/" + name_;
    if (!os_replace_file(temp_path_, final_path)) {
        event("error saving %s: %s", final_path.c_str(), os_file_error_text().c_str());
        discard();
        return {std::string(1, cancel), "\r\nCannot save file\r\n> "};
    }
    // Clearing temp_path_ keeps a later discard from deleting the saved file; saved_ holds each
    // name once, in order of first save.
    temp_path_.clear();
    last_saved_ = name_;
    if (std::find(saved_.begin(), saved_.end(), name_) == saved_.end()) saved_.push_back(name_);
    event("saved %s %u", name_.c_str(), size_);
    auto took = std::chrono::steady_clock::now() - first_packet_;
    event("timed %s %ld packets %lld us", name_.c_str(), index_,
          static_cast<long long>(
              std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    return {std::string(1, ack),
            "\r\nLoaded " + name_ + " (" + std::to_string(size_) + " bytes)\r\n> "};
}
