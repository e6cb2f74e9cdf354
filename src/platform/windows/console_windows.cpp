// Console output on a Windows console: text collected into one buffer and
// written with one WriteConsoleA per piece, colours as console attributes,
// clearing by filling the whole screen buffer, titles with the console's own
// title calls. Standard output is a text stream: a line feed goes out as
// carriage return and line feed. Redirected output gets the text alone.
//
// Every console call is a request to the console host (under wine another
// process), so a colour is given to the console only when text is to be
// written in it, or at the end of a piece: a piece of many coloured lines
// (a download's progress) is then a colour, one write and a colour, not
// three calls a line.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/windows/code_page_quote.h"

namespace {

constexpr size_t OUT_CAPACITY = 8192;
char out_buffer[OUT_CAPACITY];
size_t out_length = 0;
HANDLE output_handle = nullptr;
int out_is_console = -1; // decided on first use
char saved_title[256];
bool title_saved = false;
bool colors_on = true;
int applied_color = -1; // the attribute the console has (-1: not known)
int wanted_color = -1;  // the attribute asked for last (-1: none yet)

bool console() {
    if (out_is_console < 0) {
        output_handle = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode;
        out_is_console = GetConsoleMode(output_handle, &mode) ? 1 : 0;
    }
    return out_is_console == 1;
}

void write_all(const char* bytes, size_t length) {
    console();
    while (length > 0) {
        DWORD piece = length > 0x10000 ? 0x10000 : static_cast<DWORD>(length);
        DWORD written = 0;
        BOOL ok = out_is_console == 1
                      ? WriteConsoleA(output_handle, bytes, piece, &written, nullptr)
                      : WriteFile(output_handle, bytes, piece, &written, nullptr);
        if (!ok || written == 0) return; // a closed output loses the text
        bytes += written;
        length -= written;
    }
}

// Gives the console the colour asked for; the text before it is written
// first, in the colour it was collected in.
void apply_color() {
    if (wanted_color < 0 || wanted_color == applied_color) return;
    if (out_length > 0) write_all(out_buffer, out_length);
    out_length = 0;
    SetConsoleTextAttribute(output_handle, static_cast<WORD>(wanted_color));
    applied_color = wanted_color;
}

void append_byte(char c) {
    if (out_length == OUT_CAPACITY) plat_out_flush();
    out_buffer[out_length++] = c;
}

} // namespace

void plat_out_text(const char* bytes, size_t length) {
    if (length > 0 && wanted_color != applied_color) apply_color();
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\n') append_byte('\r');
        append_byte(bytes[i]);
    }
}

void plat_out_color(int attribute) {
    if (!console() || !colors_on) return;
    wanted_color = attribute; // given to the console with the next text or flush
}

void plat_out_clear() {
    if (!console()) return;
    plat_out_flush();
    CONSOLE_SCREEN_BUFFER_INFO info;
    std::memset(&info, 0, sizeof info);
    GetConsoleScreenBufferInfo(output_handle, &info);
    // The whole screen buffer, also the lines scrolled out of view.
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD home = {0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterA(output_handle, ' ', cells, home, &done);
    FillConsoleOutputAttribute(output_handle, 0x07, cells, home, &done);
    SetConsoleTextAttribute(output_handle, 0x07);
    applied_color = wanted_color = 0x07;
    SetConsoleCursorPosition(output_handle, home);
}

void plat_out_title(const char* title) {
    if (!console()) return;
    plat_out_flush();
    SetConsoleTitleA(title);
}

void plat_out_push_title() {
    if (!console()) return;
    if (GetConsoleTitleA(saved_title, sizeof saved_title) == 0) saved_title[0] = 0;
    title_saved = true;
}

void plat_out_pop_title() {
    if (!console() || !title_saved) return;
    plat_out_flush();
    SetConsoleTitleA(saved_title);
}

void plat_out_flush() {
    if (out_length > 0) write_all(out_buffer, out_length);
    out_length = 0;
    apply_color(); // the colour the piece ended with
}

bool plat_out_is_terminal() {
    return console();
}

// With colours off the attribute stays the console's resting one; text,
// titles and clearing are written as with colours on.
void plat_out_set_colors(bool on) {
    colors_on = on;
}

// In the console's output code page (the one its text is read in); with no
// console, in the system's code page for programs.
const char* plat_right_single_quote() {
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0) code_page = GetACP();
    return right_quote_for_code_page(code_page);
}

// The console shows text in its output code page: UTF-8 only for 65001.
// Any other code page makes it an eight-bit console, whose bytes 0x80..0x9F
// are shown as text by the filter (a terminal that wine or a pty host
// writes them to may take them for C1 controls).
bool plat_console_utf8() {
    return GetConsoleOutputCP() == CP_UTF8;
}

void plat_err_write(const char* text) {
    HANDLE error_handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    WriteFile(error_handle, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}
