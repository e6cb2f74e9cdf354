// Console output on a POSIX terminal: colours and titles as ANSI/xterm escape
// sequences, collected into one buffer and written with one write() per piece.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/ansi.h"

namespace {

// Room for the text of a whole batch of received datagrams (core/link_record.h:
// RX_BATCH of them), so that it goes out with one write.
constexpr size_t OUT_CAPACITY = 32768;
char out_buffer[OUT_CAPACITY];
size_t out_length = 0;
int out_is_terminal = -1; // decided on first use
bool colors_on = true;
int current_attribute = 0x07;      // the attribute last set, while colours are on
bool background_held_back = false; // its background is off for a line feed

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

// A line feed scrolls the screen and the terminal paints the new line in
// the background in force: while a background colour is set, it is put back
// to the default before a line feed and set again before the next character
// that is written (a colour change in between makes that unneeded), so that a
// coloured piece never paints past its own characters.
void plat_out_text(const char* bytes, size_t length) {
    if (!terminal() || !colors_on || (current_attribute & 0xF0) == 0) {
        append(bytes, length);
        return;
    }
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        if (c == '\n' && !background_held_back) {
            append(bytes + start, i - start);
            append_text("\x1b[49m");
            background_held_back = true;
            start = i;
        } else if (c != '\n' && c != '\r' && background_held_back) {
            append(bytes + start, i - start);
            char sequence[ANSI_SEQUENCE_MAX];
            append(sequence, ansi_color_sequence(current_attribute, sequence));
            background_held_back = false;
            start = i;
        }
    }
    append(bytes + start, length - start);
}

void plat_out_color(int attribute) {
    if (!terminal() || !colors_on) return;
    current_attribute = attribute & 0xFF;
    background_held_back = false;
    char sequence[ANSI_SEQUENCE_MAX];
    append(sequence, ansi_color_sequence(attribute, sequence));
}

void plat_out_set_colors(bool on) {
    colors_on = on;
    current_attribute = 0x07;
    background_held_back = false;
}

void plat_out_clear() {
    if (!terminal()) return;
    if (colors_on) {
        current_attribute = 0x07;
        background_held_back = false;
        append_text("\x1b[0m");
    }
    append_text("\x1b[H\x1b[2J\x1b[3J");
}

namespace {

// The character set of the locale the environment names (LC_ALL, LC_CTYPE,
// LANG), as setlocale(LC_CTYPE, "") would make it, read without changing
// the process's own locale (nl_langinfo_l on a locale object of its own).
// Calls `use` with it ("ANSI_X3.4-1968" for the C locale, "" when the
// environment names a locale the system does not have).
template <typename Use> auto with_environment_codeset(Use use) {
    const char* codeset = "";
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale != static_cast<locale_t>(0)) codeset = nl_langinfo_l(CODESET, locale);
    auto result = use(codeset);
    if (locale != static_cast<locale_t>(0)) freelocale(locale);
    return result;
}

} // namespace

// The terminal's encoding is the one the environment's locale names.
const char* plat_right_single_quote() {
    return with_environment_codeset(right_quote_for_codeset);
}

// The character set in the name of the locale the environment names (the
// part after the '.' of "en_US.UTF-8", up to a '@'), for a locale this
// system does not have.
bool named_codeset_is_utf8() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        // Read at start-up, before any other thread runs.
        name = std::getenv(variable); // NOLINT(concurrency-mt-unsafe)
        if (name != nullptr && name[0] != 0) break;
    }
    const char* dot = name != nullptr ? std::strchr(name, '.') : nullptr;
    if (dot == nullptr) return false;
    char codeset[16];
    size_t n = 0;
    for (const char* p = dot + 1; *p && *p != '@' && n + 1 < sizeof codeset; ++p) codeset[n++] = *p;
    codeset[n] = 0;
    return codeset_is_utf8(codeset);
}

// A terminal in a UTF-8 locale reads bytes from 0x80 up as UTF-8; in any
// other locale (LANG=C, an ISO 8859 set) it is an eight-bit terminal, whose
// bytes 0x80..0x9F may be C1 controls (xterm +u8). A locale the system does
// not have is judged by its name.
bool plat_console_utf8() {
    return with_environment_codeset([](const char* codeset) {
        return codeset[0] != 0 ? codeset_is_utf8(codeset) : named_codeset_is_utf8();
    });
}

void plat_err_write(const char* text) {
    size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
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
