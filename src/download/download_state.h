// What the main thread's transfers keep: the packet buffer, the information
// block last built, the read-ahead of the file being sent, the progress lines
// not yet shown and how the last transfer ended. Plain data, beside the
// functions of this layer that fill it (packet, progress, exchange, result);
// one record in the session. Only the main thread touches it (the service
// loop runs every transfer, given it in its TransferRecords). A fresh record
// is the state at start.
#pragma once

#include <cstdint>

#include "core/shared_records.h"

constexpr int PACKET_SIZE = 260;
constexpr int INFO_BLOCK_SIZE = 29;

// The one packet buffer of the whole run, sent whole every time (the layout
// is in download/packet.h). All zero at start; it keeps its contents between
// packets and between downloads, so the bytes beyond a packet's count are
// what an earlier packet left there.
struct DownloadPacket {
    uint8_t bytes[PACKET_SIZE] = {};
};

// The information block last built: only the name and its NUL are written
// each time, so the bytes after the NUL keep what a longer name left.
struct FileInfoBlock {
    uint8_t bytes[INFO_BLOCK_SIZE] = {};
};

// The file being sent is read through a buffer of its own, so that a block
// costs no system call of its own.
constexpr uint32_t STREAM_BUFFER_SIZE = 64 * 1024;
struct BlockStream {
    int file = -1;
    uint32_t start = 0, end = 0; // the bytes read ahead and not yet taken
    uint8_t buffer[STREAM_BUFFER_SIZE];
};

// The progress lines not yet shown are those of blocks first..last; first >
// last when there are none. last_write is the tick of the last write.
struct ProgressLines {
    int first_pending = 1;
    int last_pending = 0;
    uint32_t last_write = 0;
};

enum class TransferEnd : int {
    none,          // no transfer has ended yet
    ok,            // the last packet was acknowledged
    naks,          // three NAKs to one packet
    wrong_answer,  // a byte other than ACK or NAK
    no_reply,      // nothing came within the reply wait
    receive_error, // the receive on the link failed
    link_dropped,  // an empty datagram in place of the answer
    ended_early,   // the file gave fewer bytes than announced
    cannot_open,   // the file could not be opened (nothing of it was sent)
    too_large,     // 2 GiB or more
};

// How the last transfer ended: filled by the download as it goes, read for
// the failure line on the console, the one-line summary for machines and the
// exit code of an unattended run.
struct TransferResult {
    TransferEnd end = TransferEnd::none;
    char file[FILE_NAME_SIZE] = {};
    uint32_t size = 0;
    int32_t blocks = 0;      // the counted blocks
    int32_t block = 0;       // the packet it ended at: 0 is the information packet
    int32_t answer = 0;      // wrong_answer: the byte the controller answered
    int32_t error = 0;       // receive_error: the system's error number
    uint32_t elapsed_ms = 0; // from the information packet to the end
};

struct DownloadState {
    DownloadPacket download_packet;
    FileInfoBlock file_info;
    BlockStream stream;
    ProgressLines progress;
    TransferResult transfer_result;
};
