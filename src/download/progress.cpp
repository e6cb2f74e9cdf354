#include "download/progress.h"

#include <cstring>

#include "core/console.h"
#include "platform/platform.h"

namespace {

constexpr int MOST_PENDING = 512; // bounds one write to a few kilobytes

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

void progress_start(ProgressLines& lines) {
    lines.first_pending = 1;
    lines.last_pending = 0;
    lines.last_write = plat_tick_ms() - PROGRESS_INTERVAL_MS;
}

void progress_block(ProgressLines& lines, int block) {
    if (lines.first_pending > lines.last_pending) lines.first_pending = block;
    lines.last_pending = block;
    if (static_cast<uint32_t>(plat_tick_ms() - lines.last_write) >= PROGRESS_INTERVAL_MS ||
        lines.last_pending - lines.first_pending + 1 >= MOST_PENDING)
        progress_flush(lines);
}

void progress_flush(ProgressLines& lines) {
    if (lines.first_pending > lines.last_pending) return;
    {
        // One colour change around the whole batch: the lines overwrite each
        // other in place, and a colour sequence per line was half of the
        // bytes written during a download.
        OutputPiece piece;
        piece.color(COLOR_PROGRESS);
        for (int block = lines.first_pending; block <= lines.last_pending; ++block) {
            char text[24];
            size_t n = block_line(text, block);
            piece.text(text, n);
        }
        piece.color(COLOR_NORMAL);
    }
    lines.first_pending = 1;
    lines.last_pending = 0;
    lines.last_write = plat_tick_ms();
}
