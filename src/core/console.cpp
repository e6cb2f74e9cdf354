#include "core/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/shared_records.h"
#include "core/text.h"
#include "core/visible_text.h"
#include "platform/platform.h"

namespace {

constexpr size_t CAPTION_SIZE = 256;
constexpr size_t TITLE_SIZE = SERVER_TEXT_SIZE + CAPTION_SIZE + WORK_DIR_SIZE + 8;

// The console's output; a process has one console, so one of these. The lock
// is taken by OutputPiece, on whichever thread prints; the caption and the
// titles are read and written only by a holder of a piece (that is, under the
// lock), by set_connection_caption and set_title_path.
struct ConsoleOutput {
    std::mutex lock;
    char connection_caption[CAPTION_SIZE];
    char title[TITLE_SIZE];                            // as made from its parts
    char shown_title[VISIBLE_GROWTH * TITLE_SIZE + 1]; // as it is set
};

ConsoleOutput console_output;

} // namespace

OutputPiece::OutputPiece() {
    console_output.lock.lock();
}
OutputPiece::~OutputPiece() {
    plat_out_flush();
    console_output.lock.unlock();
}
// Members, not free functions, although they use no field: only the holder of
// a piece, and with it the output lock, may write.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static): see above
void OutputPiece::color(int attribute) {
    plat_out_color(attribute);
}
// NOLINTNEXTLINE(readability-convert-member-functions-to-static): see above
void OutputPiece::text(const char* bytes, size_t length) {
    plat_out_text(bytes, length);
}
// NOLINTNEXTLINE(readability-convert-member-functions-to-static): see above
void OutputPiece::flush() {
    plat_out_flush();
}

void set_color(int attribute) {
    OutputPiece piece;
    piece.color(attribute);
}

void con_write(const char* bytes, size_t length) {
    OutputPiece piece;
    piece.text(bytes, length);
}

void con_text(const char* text) {
    con_write(text, std::strlen(text));
}

void con_putc(char c) {
    con_write(&c, 1);
}

void con_printf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    size_t length = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
    con_write(text, length);
}

namespace {

// Room for the longest line told: a name shown as text (ShownName) and its
// words.
constexpr size_t LINE_SIZE = 2048;

void coloured_line(int attribute, int after, const char* format, va_list args) {
    char text[LINE_SIZE];
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) return;
    size_t length = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
    OutputPiece piece;
    piece.color(attribute);
    piece.text(text, length);
    piece.color(after);
}

} // namespace

void con_line(int attribute, const char* format, ...) {
    va_list args;
    va_start(args, format);
    coloured_line(attribute, COLOR_NORMAL, format, args);
    va_end(args);
}

void con_line_then(int attribute, int after, const char* format, ...) {
    va_list args;
    va_start(args, format);
    coloured_line(attribute, after, format, args);
    va_end(args);
}

void clear_screen() {
    OutputPiece piece;
    plat_out_clear();
    piece.color(COLOR_NORMAL);
}

void report_error_code(const char* caption, int code) {
    OutputPiece piece;
    piece.color(COLOR_BRIGHT_WHITE);
    piece.text(caption, std::strlen(caption));
    piece.text(":", 1);
    piece.color(COLOR_RED);
    const char* sentence = plat_error_text(code);
    piece.text(sentence, std::strlen(sentence));
    piece.color(COLOR_NORMAL);
}

void report_socket_error(const char* caption) {
    report_error_code(caption, plat_last_error());
}

void save_title() {
    OutputPiece piece;
    plat_out_push_title();
}

void restore_title() {
    OutputPiece piece;
    plat_out_pop_title();
}

void set_connection_caption(const char* caption) {
    OutputPiece piece; // the caption is read under the same lock by set_title_path
    copy_text(console_output.connection_caption, sizeof console_output.connection_caption, caption);
}

void set_title_path(const char* dir) {
    OutputPiece piece;
    ConsoleOutput& out = console_output;
    // The caption is always terminated within its array; the precision says
    // so to the compiler, which cannot see it through the record.
    std::snprintf(out.title, sizeof out.title, "%.*s path=%s", static_cast<int>(CAPTION_SIZE - 1),
                  out.connection_caption, dir);
    // A directory name may hold anything, the title's own end (BEL) too.
    visible_line(out.title, out.shown_title, sizeof out.shown_title);
    plat_out_title(out.shown_title);
}
