#include "keyboard/key_thread.h"

#include <thread>

#include "core/console.h"
#include "core/link.h"
#include "core/term_state.h"
#include "core/unattended.h"
#include "keyboard/key_reader.h"

KeyThreadHooks key_thread_hooks = {nullptr, nullptr, nullptr};

namespace {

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
        if (key_thread_hooks.hot_key) key_thread_hooks.hot_key(code);
    } else if (link_state.line_mode) {
        line_mode_key(code);
    } else {
        char byte = static_cast<char>(code);
        send_to_link(&byte, 1);
    }
}

void key_thread() {
    if (run_mode.script && key_thread_hooks.run_script) {
        key_thread_hooks.run_script();
    } else {
        // Keys from a pipe are all meant for the controller: none is sent
        // before the link is there to take it.
        if (run_mode.keys_from_pipe) wait_link_up();
        while (!link_state.quit_requested) {
            KeyCode code = read_key();
            if (code != 0)
                dispatch_key(code);
            else if (run_mode.keys_from_pipe && key_input_ended() && key_thread_hooks.input_ended)
                key_thread_hooks.input_ended();
            else
                wait_for_key(-1);
        }
    }
    con_puts("[End of Key Thread.]");
}

void start_key_thread() {
    con_puts("[Begin Key Thread...]");
    std::thread(key_thread).detach();
}

void clear_typed_line() {
    line_length = 0;
}
