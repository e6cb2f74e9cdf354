#include "keyboard/key_thread.h"

#include <thread>

#include "core/console.h"
#include "core/link.h"
#include "core/term_state.h"
#include "keyboard/key_reader.h"

namespace {
void (*hot_key_handler)(KeyCode) = nullptr;

constexpr int LINE_CAPACITY = 80;
char line_buffer[LINE_CAPACITY + 1]; // the characters and room for the CR
int line_length = 0;

void finish_line() {
    con_puts("\n\r");
    if (!(line_length > 0 && line_buffer[0] == '/')) {
        line_buffer[line_length] = '\r';
        send_to_link(line_buffer, static_cast<size_t>(line_length) + 1);
    }
    line_length = 0;
}
} // namespace

void line_mode_key(KeyCode code) {
    set_color(COLOR_LINE_TYPING);
    if (code == KEY_BACKSPACE) {
        if (line_length > 0) {
            con_puts("\b \b");
            --line_length;
        }
        return;
    }
    if (code == KEY_ENTER) {
        finish_line();
        return;
    }
    char c = static_cast<char>(code);
    line_buffer[line_length++] = c;
    con_write(&c, 1);
    if (line_length == LINE_CAPACITY) finish_line();
}

void dispatch_key(KeyCode code) {
    if (code > 255) {
        if (hot_key_handler) hot_key_handler(code);
    } else if (term.line_mode) {
        line_mode_key(code);
    } else {
        char byte = static_cast<char>(code);
        send_to_link(&byte, 1);
    }
}

void set_hot_key_handler(void (*handler)(KeyCode)) {
    hot_key_handler = handler;
}

void key_thread() {
    while (!term.quit_requested) {
        KeyCode code = read_key();
        if (code != 0)
            dispatch_key(code);
        else
            wait_for_key(-1);
    }
    con_puts("[End of Key Thread.]");
}

void start_key_thread() {
    con_puts("[Begin Key Thread...]");
    std::thread(key_thread).detach();
}
