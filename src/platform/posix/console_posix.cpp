// Console output on a POSIX terminal: colours and titles as ANSI/xterm escape
// sequences, collected into one buffer and written with one write() per piece.
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/ansi.h"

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

void append_text(const char* text) {
    append(text, std::strlen(text));
}

} // namespace

void plat_out_text(const char* bytes, size_t length) {
    append(bytes, length);
}

void plat_out_color(int attribute) {
    if (!terminal()) return;
    char sequence[ANSI_SEQUENCE_MAX];
    append(sequence, ansi_color_sequence(attribute, sequence));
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

bool plat_out_is_terminal() {
    return terminal();
}

void plat_out_flush() {
    if (out_length == 0) return;
    write_all(out_buffer, out_length);
    out_length = 0;
}
