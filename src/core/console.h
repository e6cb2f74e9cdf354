// Console output: the colour palette, formatted and raw output, the screen,
// the title and the printing of a system error.
//
// Every printing call writes its text with one write() before it returns;
// one mutex serialises the two threads' output, a call at a time. A colour
// change is a call of its own: between it and the text that follows, the
// other thread may print (in that colour). A line that has a colour is
// printed whole with con_line, or built in one OutputPiece.
#pragma once

#include <cstddef>

// The palette: one console attribute per kind of output.
enum ConsoleColor : int {
    COLOR_NORMAL = 0x07,        // resting colour
    COLOR_GREEN = 0x02,         // banner, settings, notices, reply text
    COLOR_CYAN = 0x03,          // controller data
    COLOR_RED = 0x04,           // error text
    COLOR_DARK_YELLOW = 0x06,   // port-23 data
    COLOR_BRIGHT_GREEN = 0x0A,  // "Receive From" line
    COLOR_BRIGHT_WHITE = 0x0F,  // error captions
    COLOR_PATH_TYPING = 0x1F,   // typing a new working directory
    COLOR_LINE_TYPING = 0x2F,   // typing in line mode
    COLOR_PROMPT_OUTPUT = 0x3F, // command prompt output
    COLOR_PROMPT = 0x6E,        // command prompt text
    COLOR_PROGRESS = 0x72,      // download progress and time
    COLOR_SCRIPT_ERROR = 0x74,  // script runner notices
    COLOR_PROMPT_TYPING = 0xF3, // typing at the command prompt
};

void set_color(int attribute);
void con_write(const char* bytes, size_t length);
void con_text(const char* text); // no line end added
void con_putc(char c);
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The one way to print a coloured line: the colour, the formatted text with
// the line ends it holds, then back to the resting colour, as one piece (one
// taking of the output lock): the other thread's output cannot come inside
// it. con_line_then ends in the colour `after` instead.
void con_line(int attribute, const char* format, ...) __attribute__((format(printf, 2, 3)));
void con_line_then(int attribute, int after, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void clear_screen();
// Prints "caption:" in bright white and the system's text for the calling
// thread's last error in red.
void report_socket_error(const char* caption);
void report_error_code(const char* caption, int code);

// Titles: the title from before the start is kept and put back at the end.
void save_title();
void restore_title();
void set_connection_caption(const char* caption);
// Sets the title from the caption and the working directory dir (shown as
// text). The title of the working directory as the terminal keeps it is
// show_title (core/current_dir.h).
void set_title_path(const char* dir);

// A piece of output built from several parts, written with one write() when
// the piece ends. Holds the output lock for its lifetime.
class OutputPiece {
  public:
    OutputPiece();
    ~OutputPiece();
    OutputPiece(const OutputPiece&) = delete;
    OutputPiece& operator=(const OutputPiece&) = delete;
    void color(int attribute);
    void text(const char* bytes, size_t length);
    void flush(); // writes what is collected so far, keeps the lock
};
