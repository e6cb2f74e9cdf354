#include "download/download.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/link_record.h"
#include "core/shared_records.h"
#include "core/text.h"
#include "core/visible_text.h"
#include "download/exchange.h"
#include "download/file_name_prompt.h"
#include "download/packet.h"
#include "download/progress.h"
#include "download/transfer_records.h"
#include "download/transfer_result.h"
#include "keyboard/key_reader.h"
#include "platform/platform.h"

namespace {

// The length travels as 32 bits and the block count is printed as a signed
// number: files from 2 GiB on are not sent.
constexpr int64_t LARGEST_FILE = 0x7FFFFFFF;

void print_in(int color, const char* text) {
    OutputPiece piece;
    piece.color(color);
    piece.text(text, std::strlen(text));
    piece.color(COLOR_NORMAL);
}

// The controller waits for the information packet, or for the next data
// packet: the packet with count 0 tells it that no (more of the) file comes.
void send_no_file_packet(TransferRecords& transfer) {
    build_no_file_packet(transfer.download.download_packet);
    exchange_packet(transfer, transfer.download.download_packet);
}

void refuse_unopened(TransferRecords& transfer, const char* name) {
    send_no_file_packet(transfer);
    transfer.download.transfer_result.end = TransferEnd::cannot_open;
    con_line_then(COLOR_RED, COLOR_GREEN, "\n\rCannot open file:%s\n\r", ShownName(name).text);
}

// Sends the counted blocks after the information packet.
void send_blocks(TransferRecords& transfer, const char* name, uint32_t size) {
    DownloadState& download = transfer.download;
    TransferResult& result = download.transfer_result;
    int blocks = static_cast<int>((size + 255u) / 256u);
    uint32_t left = size;
    for (int block = 1; block <= blocks; ++block) {
        // The last block is read no further than the length announced, so a
        // file that grows meanwhile still ends where the controller expects.
        result.block = block;
        int n = read_next_block(download.stream, download.download_packet, left);
        if (n <= 0) {
            progress_flush(download.progress);
            // The file was shortened (or can no longer be read) while being
            // sent: the controller is told that no more comes, so that it
            // drops the part it has instead of waiting for the rest.
            con_line(COLOR_RED, "\n\rFile ended early at block %d of %d:%s\n\r", block, blocks,
                     ShownName(name).text);
            send_no_file_packet(transfer);
            result.end = TransferEnd::ended_early;
            return;
        }
        left -= static_cast<uint32_t>(n);
        progress_block(download.progress, block);
        if (exchange_packet(transfer, download.download_packet) != 0) return;
    }
    result.end = TransferEnd::ok;
}

} // namespace

void download_file_named(TransferRecords& transfer, char* name) {
    DownloadState& download = transfer.download;
    TransferResult& result = download.transfer_result;
    if (name[0] == 0) {
        // The keyboard is this prompt's from before the prompt is shown: a
        // key typed in answer to it never goes to the key thread.
        KeyboardOwner owner;
        print_in(COLOR_GREEN, "\n\rInput filename:");
        read_download_file_name(name);
    }
    if (name[0] != 0) {
        con_line(COLOR_GREEN, "\n\rLoad file:%s", ShownName(name).text);
    }

    begin_transfer_result(result, name);
    int file = name[0] ? plat_file_open_read(name, false) : -1;
    if (file < 0) {
        refuse_unopened(transfer, name);
        return;
    }
    int64_t length = plat_file_size(file);
    if (length > LARGEST_FILE) {
        plat_file_close(file);
        send_no_file_packet(transfer);
        result.end = TransferEnd::too_large;
        con_line(COLOR_RED, "\n\rFile of 2 GiB or more not sent:%s\n\r", ShownName(name).text);
        return;
    }
    uint32_t size = static_cast<uint32_t>(length);
    result.size = size;
    result.blocks = static_cast<int32_t>((size + 255u) / 256u);

    uint32_t t0 = plat_tick_ms();
    build_info_block(download.file_info, download.download_packet, name, file, size);
    con_line(COLOR_GREEN, "\n\rSend file info. total %d blocks\n\r",
             static_cast<int>((size + 255u) / 256u));
    progress_start(download.progress);
    open_block_stream(download.stream, file);
    if (exchange_packet(transfer, download.download_packet) == 0) send_blocks(transfer, name, size);
    progress_flush(download.progress);

    uint32_t e = plat_tick_ms() - t0;
    result.elapsed_ms = e;
    con_line(COLOR_PROGRESS, "\n\rTransfer time is: %d.%03d seconds\n\r",
             static_cast<int>(e / 1000), static_cast<int>(e % 1000));
    plat_file_close(file);
}
