#include "download/progress.h"

#include <cstring>

#include "core/console.h"
#include "platform/platform.h"

namespace {

constexpr int MOST_PENDING = 512; // bounds one write to a few kilobytes

// The lines not yet shown are those of blocks first..last; first > last when
// there are none.
int first_pending = 1;
int last_pending = 0;
uint32_t last_write = 0;

// "\rBlock %d" for a block number of 1 or more.
size_t block_line(char* text, int block) {
    static const char heading[] = "\rBlock ";
    std::memcpy(text, heading, sizeof heading - 1);
    char digits[12];
    int n = 0;
    for (unsigned v = static_cast<unsigned>(block); v != 0 || n == 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    size_t length = sizeof heading - 1;
    while (n > 0) text[length++] = digits[--n];
    return length;
}

} // namespace

void progress_start() {
    first_pending = 1;
    last_pending = 0;
    last_write = plat_tick_ms() - PROGRESS_INTERVAL_MS;
}

void progress_block(int block) {
    if (first_pending > last_pending) first_pending = block;
    last_pending = block;
    if (static_cast<uint32_t>(plat_tick_ms() - last_write) >= PROGRESS_INTERVAL_MS ||
        last_pending - first_pending + 1 >= MOST_PENDING)
        progress_flush();
}

void progress_flush() {
    if (first_pending > last_pending) return;
    {
        // One colour change around the whole batch: the lines overwrite each
        // other in place, and a colour sequence per line was half of the
        // bytes written during a download.
        OutputPiece piece;
        piece.color(COLOR_PROGRESS);
        for (int block = first_pending; block <= last_pending; ++block) {
            char text[24];
            size_t n = block_line(text, block);
            piece.text(text, n);
        }
        piece.color(COLOR_NORMAL);
    }
    first_pending = 1;
    last_pending = 0;
    last_write = plat_tick_ms();
}
