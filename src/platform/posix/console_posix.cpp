// Console output on a POSIX terminal: colours and titles as ANSI/xterm escape
// sequences, collected into one buffer and written with one write() per piece.
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/platform.h"

namespace {

constexpr size_t OUT_CAPACITY = 8192;
char out_buffer[OUT_CAPACITY];
size_t out_length = 0;
int out_is_terminal = -1; // decided on first use

bool terminal() {
    if (out_is_terminal < 0) out_is_terminal = isatty(STDOUT_FILENO) ? 1 : 0;
    return out_is_terminal == 1;
}

void write_all(const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // a closed or broken output loses the text, nothing more
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void append(const char* bytes, size_t length) {
    if (length > OUT_CAPACITY - out_length) {
        plat_out_flush();
        if (length > OUT_CAPACITY) {
            write_all(bytes, length);
            return;
        }
    }
    std::memcpy(out_buffer + out_length, bytes, length);
    out_length += length;
}

void append_text(const char* text) { append(text, std::strlen(text)); }

// ANSI colour index of a 4-bit console colour (1 blue, 2 green, 4 red).
int ansi_index(int c) { return ((c & 4) ? 1 : 0) | ((c & 2) ? 2 : 0) | ((c & 1) ? 4 : 0); }

} // namespace

void plat_out_text(const char* bytes, size_t length) { append(bytes, length); }

void plat_out_color(int attribute) {
    if (!terminal()) return;
    attribute &= 0xFF;
    if (attribute == 0x07) {
        append_text("\x1b[0m");
        return;
    }
    int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x0F;
    char seq[24];
    size_t n = 0;
    auto put_number = [&](int v) {
        if (v >= 100) seq[n++] = static_cast<char>('0' + v / 100);
        seq[n++] = static_cast<char>('0' + (v / 10) % 10);
        seq[n++] = static_cast<char>('0' + v % 10);
    };
    seq[n++] = '\x1b';
    seq[n++] = '[';
    seq[n++] = '0';
    seq[n++] = ';';
    put_number(((fg & 8) ? 90 : 30) + ansi_index(fg));
    if (bg != 0) {
        seq[n++] = ';';
        put_number(((bg & 8) ? 100 : 40) + ansi_index(bg));
    }
    seq[n++] = 'm';
    append(seq, n);
}

void plat_out_clear() {
    if (terminal()) append_text("\x1b[0m\x1b[H\x1b[2J\x1b[3J");
}

void plat_out_title(const char* title) {
    if (!terminal()) return;
    append_text("\x1b]0;");
    // A title is one line of text: control bytes would end the sequence early.
    for (const char* p = title; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        char safe = (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
        append(&safe, 1);
    }
    append_text("\x07");
}

void plat_out_push_title() {
    if (terminal()) append_text("\x1b[22;0t");
}

void plat_out_pop_title() {
    if (terminal()) append_text("\x1b[23;0t");
}

void plat_out_flush() {
    if (out_length == 0) return;
    write_all(out_buffer, out_length);
    out_length = 0;
}
