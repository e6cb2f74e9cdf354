#include "download/exchange.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/link.h"
#include "core/link_refused.h"
#include "core/receive.h"
#include "core/unattended.h"
#include "download/packet.h"
#include "download/progress.h"
#include "download/transfer_records.h"
#include "download/transfer_result.h"
#include "platform/platform.h"

namespace {

void report_in_red(ProgressLines& progress, const char* text) {
    progress_flush(progress);
    OutputPiece piece;
    piece.color(COLOR_RED);
    piece.text(text, std::strlen(text));
    piece.color(COLOR_NORMAL);
}

} // namespace

int exchange_packet(TransferRecords& transfer, const DownloadPacket& packet) {
    DownloadState& download = transfer.download;
    TransferResult& result = download.transfer_result;
    // The answer is the first byte of the next datagram from the controller;
    // a longer datagram still fits, as on the service loop's receive. Nothing
    // of it is kept from one answer to the next.
    unsigned char reply_buffer[RX_CAPACITY];
    int naks = 0;
    for (;;) {
        send_to_link(transfer.link, transfer.run_state, packet.bytes, PACKET_SIZE);
        int n = receive_link_reply(transfer.link, reply_buffer, sizeof reply_buffer, REPLY_WAIT_MS);
        if (n == PLAT_TIMED_OUT) {
            // A controller that has gone quiet must not hold the terminal:
            // the transfer ends as after a refused packet.
            report_in_red(download.progress, "No reply from the controller\n");
            result.end = TransferEnd::no_reply;
            return -1;
        }
        if (n < 0) {
            char text[40];
            int error = plat_last_error();
            // A refused or unreachable controller is told in words (and the
            // link is kept); the transfer ends either way.
            if (plat_net_failure_kind(error) == PLAT_NET_UNREACHABLE) {
                progress_flush(download.progress);
                link_receive_survives(transfer.link, transfer.run_state, error);
            } else {
                std::snprintf(text, sizeof text, "recv() failed: %d\n", error);
                report_in_red(download.progress, text);
            }
            result.end = TransferEnd::receive_error;
            result.error = error;
            return -1;
        }
        // An empty datagram (the controller dropped the link) is no answer,
        // and the link is set up again once the transfer has ended.
        if (n == 0) {
            note_link_dropped(transfer.link);
            result.end = TransferEnd::link_dropped;
            return -1;
        }
        if (reply_buffer[0] == ACK) return 0;
        if (reply_buffer[0] != NAK) {
            result.end = TransferEnd::wrong_answer;
            result.answer = reply_buffer[0];
            return -1;
        }
        if (++naks >= 3) {
            result.end = TransferEnd::naks;
            return -1;
        }
    }
}
