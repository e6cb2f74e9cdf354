// Text from anybody but the controller (port 23, the reply socket, search
// answers, file and directory names, settings values) is shown with its
// control bytes as visible text, so that no stranger can drive the terminal.
//
// The notation is that of cat -v:
//   a C0 control 0x00..0x1F   "^@".."^_"      (ESC is "^[")
//   DEL 0x7F                  "^?"
//   a C1 control, raw (0x80..0x9F) or in UTF-8 (C2 80..C2 9F)
//                             "M-^@".."M-^_"  (CSI is "M-^[")
//   any other byte that is not part of valid UTF-8 (a stray lead or
//   continuation byte, an overlong form, a surrogate, beyond U+10FFFF, a
//   sequence cut off by the end of the data)
//                             "M-" and the byte less 0x80 as above
//                             (0xC3 "M-C", 0xFF "M-^?")
// Valid UTF-8 of U+00A0 and above and the printable ASCII characters pass
// unchanged. Each call stands alone: a sequence is never left open at the end
// of the data, so one split over two datagrams is shown as its bytes.
#pragma once

#include <cstddef>

enum class VisibleMode {
    keep_layout, // TAB, CR, LF and BS pass (received datagrams)
    one_line,    // every control is shown (names, values, titles)
};

// Whether the console reads text as UTF-8 (the default; set once at start
// from the OS layer: the locale's character set on POSIX, the output code
// page on Windows). An eight-bit console (a terminal in a locale that is not
// UTF-8, such as xterm +u8 under LANG=C; a Windows code page) takes each
// byte by itself: there every byte 0x80..0x9F is shown as text ("M-^@" ..
// "M-^_"), since a terminal may take it for a C1 control (0x9B CSI, 0x9D
// OSC), and the bytes from 0xA0 up pass as characters of their own.
extern bool visible_utf8;

// The most a byte of input grows to ("M-^[").
constexpr size_t VISIBLE_GROWTH = 4;

// Writes the shown form of the bytes to `out` and terminates it. With a
// capacity of at least VISIBLE_GROWTH * length + 1 everything fits;
// otherwise the text ends at the last whole character that fits. Returns the
// length written.
size_t visible_text(const unsigned char* bytes, size_t length, char* out, size_t capacity,
                    VisibleMode mode);

// The same for a zero-terminated text, in one_line mode.
size_t visible_line(const char* text, char* out, size_t capacity);

// A file name as it is shown in a message: its controls as visible text
// (`ShownName shown(name); con_printf("...%s", shown.text)`). Names longer
// than NAME_SIZE bytes are cut at a whole character.
struct ShownName {
    static constexpr size_t NAME_SIZE = 256;
    explicit ShownName(const char* name) { visible_line(name, text, sizeof text); }
    char text[VISIBLE_GROWTH * NAME_SIZE + 1];
};
