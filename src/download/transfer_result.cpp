#include "download/transfer_result.h"

#include <cstdio>
#include <mutex>

#include "core/console.h"
#include "core/text.h"
#include "core/unattended.h"
#include "download/download.h"
#include "platform/platform.h"

TransferResult transfer_result;

namespace {

// "block 2 of 4", or the information packet by its own name.
void where(const TransferResult& r, char* text, size_t capacity) {
    if (r.block == 0)
        std::snprintf(text, capacity, "the file information (%d blocks)", r.blocks);
    else
        std::snprintf(text, capacity, "block %d of %d", r.block, r.blocks);
}

void report_failure(const char* reason) {
    set_color(COLOR_RED);
    if (transfer_result.file[0])
        con_printf("Download of %s failed: %s\n\r", transfer_result.file, reason);
    else
        con_printf("Download failed: %s\n\r", reason);
    // "Cannot open file" leaves green in force.
    set_color(transfer_result.end == TransferEnd::cannot_open ? COLOR_GREEN : COLOR_NORMAL);
}

void report_for_machines(const char* reason) {
    const TransferResult& r = transfer_result;
    con_printf("\ntransfer %s size %u blocks %d time %u.%03u %s%s\n", r.file,
               static_cast<unsigned>(r.size), static_cast<int>(r.blocks),
               static_cast<unsigned>(r.elapsed_ms / 1000),
               static_cast<unsigned>(r.elapsed_ms % 1000), reason[0] ? "failed: " : "ok", reason);
}

} // namespace

void begin_transfer_result(const char* file) {
    transfer_result = TransferResult{};
    transfer_result.end = TransferEnd::none;
    copy_text(transfer_result.file, sizeof transfer_result.file, file);
}

size_t describe_transfer_end(const TransferResult& r, char* text, size_t capacity) {
    char at[64];
    where(r, at, sizeof at);
    int n = 0;
    switch (r.end) {
    case TransferEnd::ok: n = std::snprintf(text, capacity, "%s", ""); break;
    case TransferEnd::none:
        n = std::snprintf(text, capacity, "the transfer ended without its last ACK at %s", at);
        break;
    case TransferEnd::naks: n = std::snprintf(text, capacity, "three NAKs at %s", at); break;
    case TransferEnd::wrong_answer:
        n = std::snprintf(text, capacity, "the controller answered 0x%02X instead of ACK at %s",
                          static_cast<unsigned>(r.answer & 0xFF), at);
        break;
    case TransferEnd::no_reply:
        n = std::snprintf(text, capacity, "no reply from the controller at %s", at);
        break;
    case TransferEnd::receive_error:
        n = std::snprintf(text, capacity, "receive error %d at %s", static_cast<int>(r.error), at);
        break;
    case TransferEnd::link_dropped:
        n = std::snprintf(text, capacity, "the controller dropped the link at %s", at);
        break;
    case TransferEnd::ended_early:
        n = std::snprintf(text, capacity, "the file ended early at %s", at);
        break;
    case TransferEnd::cannot_open:
        n = std::snprintf(text, capacity, "%s",
                          r.file[0] ? "the file cannot be opened" : "no file name given");
        break;
    case TransferEnd::too_large:
        n = std::snprintf(text, capacity, "%s", "the file is 2 GiB or more");
        break;
    }
    if (n < 0) n = 0;
    return static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}

void download_and_report(char* name) {
    run_mode.transfer_running = true;
    download_file_named(name);
    char reason[160];
    describe_transfer_end(transfer_result, reason, sizeof reason);
    if (reason[0]) {
        report_failure(reason);
        note_run_failure(EXIT_TRANSFER_FAILED);
    }
    if (!plat_out_is_terminal()) report_for_machines(reason);
    note_link_activity();
    run_mode.transfer_running = false;
}

void serve_requested_download() {
    char name[FILE_NAME_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        copy_text(name, sizeof name, download_state.current_file);
    }
    download_and_report(name);
}
