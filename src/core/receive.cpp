#include "core/receive.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/log_file.h"
#include "core/shared_records.h"
#include "core/unattended.h"
#include "core/visible_text.h"

namespace {

const char* chars(const unsigned char* bytes) {
    return reinterpret_cast<const char*>(bytes);
}

// Writes the bytes so that each backspace erases the character before it:
// backspace, blank, backspace.
void write_erasing(OutputPiece& piece, const unsigned char* bytes, int length) {
    const unsigned char* run = bytes;
    const unsigned char* end = bytes + length;
    while (const void* found = std::memchr(run, 0x08, static_cast<size_t>(end - run))) {
        const unsigned char* after = static_cast<const unsigned char*>(found) + 1;
        piece.text(chars(run), static_cast<size_t>(after - run));
        piece.text(" \b", 2);
        run = after;
    }
    piece.text(chars(run), static_cast<size_t>(end - run));
}

// Anybody on the network may send to the port-23 and reply sockets: their
// control bytes, C1 controls and bytes that are not valid UTF-8 are shown as
// text (core/visible_text.h), so that no stranger drives the terminal.
void write_untrusted(OutputPiece& piece, const unsigned char* bytes, int length, bool erasing) {
    char shown_buffer[VISIBLE_GROWTH * RX_CAPACITY + 1];
    size_t n = visible_text(bytes, static_cast<size_t>(length), shown_buffer, sizeof shown_buffer,
                            VisibleMode::keep_layout);
    const unsigned char* shown = reinterpret_cast<const unsigned char*>(shown_buffer);
    if (erasing)
        write_erasing(piece, shown, static_cast<int>(n));
    else
        piece.text(shown_buffer, n);
}

// While a download is awaited the text is written as it is, NUL bytes left
// out.
void write_plain(OutputPiece& piece, const unsigned char* bytes, int length) {
    int run = 0;
    for (int i = 0; i < length; ++i) {
        if (bytes[i] != 0) continue;
        piece.text(chars(bytes + run), static_cast<size_t>(i - run));
        run = i + 1;
    }
    piece.text(chars(bytes + run), static_cast<size_t>(length - run));
}

} // namespace

void on_reply_datagram(const unsigned char* bytes, int length, uint32_t sender) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(&sender);
    char heading[40];
    int n = std::snprintf(heading, sizeof heading, "\nReceive From:%d.%d.%d.%d\n", a[0], a[1], a[2],
                          a[3]);
    int text_length = static_cast<int>(strnlen(chars(bytes), static_cast<size_t>(length)));
    OutputPiece piece;
    piece.color(COLOR_BRIGHT_GREEN);
    piece.text(heading, static_cast<size_t>(n));
    piece.color(COLOR_GREEN);
    write_untrusted(piece, bytes, text_length, false);
    piece.color(COLOR_NORMAL);
}

namespace {

// A log that stops fails an unattended run: a run kept for its log must not
// end as a success without it.
void log_datagram(LogState& log, RunState& run_state, const unsigned char* bytes, int length) {
    if (!log_received(log, bytes, static_cast<size_t>(length)))
        note_run_failure(run_state, EXIT_LOG_STOPPED);
}

} // namespace

void log_link_data(LogState& log, RunState& run_state, const unsigned char* bytes, int length) {
    log_datagram(log, run_state, bytes, length);
}

void show_link_text(const unsigned char* bytes, int length, bool awaited) {
    LinkText text;
    text.add(bytes, length, awaited);
}

// While a download is awaited the text goes out in the colour in force,
// which after this piece's own cyan is the resting colour.
void LinkText::add(const unsigned char* bytes, int length, bool awaited) {
    if (length <= 0) return;
    if (!piece_) piece_.emplace();
    if (awaited) {
        if (cyan_) piece_->color(COLOR_NORMAL);
        cyan_ = false;
        write_plain(*piece_, bytes, length);
        return;
    }
    if (!cyan_) piece_->color(COLOR_CYAN);
    cyan_ = true;
    write_erasing(*piece_, bytes, length);
}

void LinkText::end() {
    if (!piece_) return;
    if (cyan_) piece_->color(COLOR_NORMAL);
    cyan_ = false;
    piece_.reset();
}

int trigger_position(const unsigned char* bytes, int length) {
    const void* found = std::memchr(bytes, '!', static_cast<size_t>(length));
    return found ? static_cast<int>(static_cast<const unsigned char*>(found) - bytes) : -1;
}

void on_link_data(LogState& log, RunState& run_state, const unsigned char* bytes, int length,
                  bool awaited) {
    log_link_data(log, run_state, bytes, length);
    show_link_text(bytes, length, awaited);
}

void on_port23_data(LogState& log, RunState& run_state, const unsigned char* bytes, int length) {
    log_datagram(log, run_state, bytes, length);
    OutputPiece piece;
    piece.color(COLOR_DARK_YELLOW);
    write_untrusted(piece, bytes, length, true);
    piece.color(COLOR_NORMAL);
}
