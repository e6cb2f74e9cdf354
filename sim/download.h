// The receiving side of the block download protocol.
//
// Every packet is 260 bytes: count (u16 little-endian), 256 data bytes and a
// CRC-16/XMODEM stored high byte first. The first packet is the information
// packet (count 29: name[13], size u32, year-1980, month, day, hour, minute,
// seconds/2 as u16, all little-endian), then come ceil(size/256) data
// packets. A packet with count 0 means the sender could not open its file;
// its CRC is taken over all 260 bytes with the CRC bytes zeroed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The packet that says the sender could not open its file: its CRC over all
// 260 bytes with the CRC bytes zeroed.
bool cannot_open_crc_ok(const uint8_t* packet);

constexpr size_t packet_size = 260;

struct PacketResult {
    std::string reply;      // ACK, NAK or cancel
    std::string text_after; // console text sent after the reply
};

class Download {
  public:
    explicit Download(const std::string& save_dir) : dir_(save_dir) {}
    ~Download() { discard(); }

    bool active() const { return active_; }
    // Number of the packet expected next: 0 = information packet.
    long index() const { return index_; }
    void begin();
    // Leaves download mode, dropping a partly received file.
    void abort(const char* why);
    PacketResult handle(const uint8_t* packet);

    // The last file saved completely ("" if none yet).
    const std::string& last_saved() const { return last_saved_; }
    // Every file saved in this session.
    const std::vector<std::string>& saved_names() const { return saved_; }

  private:
    PacketResult handle_info(const uint8_t* packet);
    PacketResult handle_data(const uint8_t* packet, unsigned count);
    PacketResult finish();
    bool write_pending();
    void discard();

    std::string dir_;
    bool active_ = false;
    long index_ = 0;
    int fd_ = -1;
    std::string temp_path_;
    std::string pending_; // received data not yet written to the file
    std::string name_;
    uint32_t size_ = 0;
    uint32_t received_ = 0;
    long long mtime_ = -1;
    // When the first packet of the download arrived: the event at the end
    // tells the time from it to the last packet.
    std::chrono::steady_clock::time_point first_packet_;
    std::string last_saved_;
    std::vector<std::string> saved_;
};
