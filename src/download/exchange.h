// One stop-and-wait exchange of the download protocol: the packet out, the
// controller's one-byte answer back.
#pragma once

constexpr int ACK = 0x06;
constexpr int NAK = 0x15;

// How long the controller may take to answer one packet.
constexpr int REPLY_WAIT_MS = 3000;

// Sends the whole packet and waits for the answer: 0 on ACK; after a NAK
// the same bytes go out again, at most three sends in all. -1 after the
// third NAK, on any other answer, on a receive failure ("recv() failed: %d"
// in red) or when nothing comes within REPLY_WAIT_MS ("No reply from the
// controller" in red); why is noted in the download record's
// transfer_result. Progress lines not yet shown are written before any other
// line.
struct DownloadPacket;
struct TransferRecords;
int exchange_packet(TransferRecords& transfer, const DownloadPacket& packet);
