#include "keyboard/key_thread.h"

#include <functional>
#include <thread>

#include "core/console.h"
#include "core/link.h"
#include "core/shared_records.h"
#include "core/unattended.h"
#include "keyboard/key_reader.h"

namespace {

// What a key shows in line mode, in the typing colour, as one piece: the
// controller's text, written by the main thread, cannot come between the
// colour and the echo.
void show_typed(const char* text, size_t length) {
    OutputPiece piece;
    piece.color(COLOR_LINE_TYPING);
    piece.text(text, length);
}

void finish_line(Link& link, RunState& run_state, TypedLine& line) {
    show_typed("\n\r", 2);
    if (!(line.length > 0 && line.text[0] == '/')) {
        line.text[line.length] = '\r';
        send_to_link(link, run_state, line.text, static_cast<size_t>(line.length) + 1);
    }
    line.length = 0;
}

} // namespace

void line_mode_key(Link& link, RunState& run_state, TypedLine& line, KeyCode code) {
    if (code == KEY_BACKSPACE) {
        if (line.length > 0) {
            show_typed("\b \b", 3);
            --line.length;
        }
        return;
    }
    if (code == KEY_ENTER) {
        finish_line(link, run_state, line);
        return;
    }
    char c = static_cast<char>(code);
    line.text[line.length++] = c;
    show_typed(&c, 1);
    if (line.length == TypedLine::CAPACITY) finish_line(link, run_state, line);
}

void dispatch_key(Link& link, RunState& run_state, const ModesAndQuit& modes, KeyHost& host,
                  TypedLine& line, KeyCode code) {
    if (code > 255) {
        host.hot_key(code);
    } else if (modes.line_mode) {
        line_mode_key(link, run_state, line, code);
    } else {
        char byte = static_cast<char>(code);
        send_to_link(link, run_state, &byte, 1);
    }
}

void key_thread(Link& link, RunState& run_state, const ModesAndQuit& modes, KeyHost& host) {
    if (run_state.options.script) {
        host.run_script();
    } else {
        // Keys from a pipe are all meant for the controller: none is sent
        // before the link is there to take it.
        if (run_state.options.keys_from_pipe) wait_link_up(run_state, modes);
        TypedLine line;
        while (!modes.quit_requested) {
            // Piped keys stop at a failed transfer, as a script does: the
            // keys not sent yet never are.
            if (run_stopped(run_state)) {
                host.input_ended();
                continue;
            }
            KeyCode code = read_key();
            if (code != 0)
                dispatch_key(link, run_state, modes, host, line, code);
            else if (run_state.options.keys_from_pipe && key_input_ended())
                host.input_ended();
            else
                wait_for_key(-1);
        }
    }
    con_text("[End of Key Thread.]");
    run_state.key_thread_done = true;
}

void start_key_thread(Link& link, RunState& run_state, const ModesAndQuit& modes, KeyHost& host) {
    con_text("[Begin Key Thread...]");
    std::thread(key_thread, std::ref(link), std::ref(run_state), std::cref(modes), std::ref(host))
        .detach();
}
