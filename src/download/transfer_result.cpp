/*
 * Keeps the record of how the last transfer ended and turns it into words. begin_transfer_result
 * clears the record for a new file, the download fills in its fields as it goes, and
 * describe_transfer_end picks one sentence by the end kind. It adds where the transfer stopped:
 * the information packet when the block is 0, otherwise the block and the total.
 */
#include "download/transfer_result.h"

#include <cstdio>

#include "core/text.h"
#include "platform/platform.h"

namespace {

// "block 2 of 4", or the information packet by its own name.
void where(const TransferResult& r, char* text, size_t capacity) {
    if (r.block == 0)
        std::snprintf(text, capacity, "the file information (%d blocks)", r.blocks);
    else
        std::snprintf(text, capacity, "block %d of %d", r.block, r.blocks);
}

} // namespace

void begin_transfer_result(TransferResult& result, const char* file) {
    // Value-initialising the record resets every field, including block, blocks, answer and error,
    // before the file name is copied in.
    result = TransferResult{};
    copy_text(result.file, sizeof result.file, file);
}

size_t describe_transfer_end(const TransferResult& r, char* text, size_t capacity) {
    char at[64];
    where(r, at, sizeof at);
    int n = 0;
    switch (r.end) {
    // A successful transfer writes an empty string and returns 0.
    case TransferEnd::ok: n = std::snprintf(text, capacity, "%s", ""); break;
    case TransferEnd::none:
        n = std::snprintf(text, capacity, "the transfer ended without its last ACK at %s", at);
        break;
    case TransferEnd::naks: n = std::snprintf(text, capacity, "three NAKs at %s", at); break;
    case TransferEnd::wrong_answer:
        // Only the low byte of the answer is printed; an answer of 0x41 reads "0x41".
        n = std::snprintf(text, capacity, "the controller answered 0x%02X instead of ACK at %s",
                          static_cast<unsigned>(r.answer & 0xFF), at);
        break;
    case TransferEnd::no_reply:
        n = std::snprintf(text, capacity, "no reply from the controller at %s", at);
        break;
    case TransferEnd::receive_error:
        // An unreachable controller is described in words rather than by its error number, as
        // exchange_packet reports it.
        if (plat_net_failure_kind(r.error) == PLAT_NET_UNREACHABLE)
            n = std::snprintf(text, capacity, "the controller could not be reached at %s", at);
        else
            n = std::snprintf(text, capacity, "receive error %d at %s", static_cast<int>(r.error),
                              at);
        break;
    case TransferEnd::link_dropped:
        n = std::snprintf(text, capacity, "the controller dropped the link at %s", at);
        break;
    case TransferEnd::ended_early:
        n = std::snprintf(text, capacity, "the file ended early at %s", at);
        break;
    case TransferEnd::cannot_open:
        // An empty file name means none was given, not that opening the file failed.
        n = std::snprintf(text, capacity, "%s",
                          r.file[0] ? "the file cannot be opened" : "no file name given");
        break;
    case TransferEnd::too_large:
        n = std::snprintf(text, capacity, "%s", "the file is 2 GiB or more");
        break;
    }
    // snprintf returns the length the text would have had. When that is too long it is clamped:
    // with a capacity of 32 and 40 characters, 31 is returned.
    if (n < 0) n = 0;
    return static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}
