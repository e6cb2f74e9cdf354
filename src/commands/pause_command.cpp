#include "commands/pause_command.h"

#include <cstdint>

#include "commands/tokenizer.h"
#include "core/session.h"
#include "core/text.h"
#include "keyboard/key_reader.h"
#include "platform/platform.h"

namespace {

// Any key ends it, Esc included, and is used up; Alt+X also quits. When the
// keyboard has gone for good (input closed) no key can come, so the pause
// ends instead of waiting forever; so it does when the program is quitting.
void pause_until_key(Session& session) {
    ScriptState& script = session.script_state;
    for (;;) {
        KeyCode key = read_key();
        if (key == alt_letter('X')) {
            request_quit(session);
            script.script_stop_requested = true;
        }
        if (key != 0) return;
        if (key_input_ended() || session.modes.quit_requested) return;
        plat_sleep_ms(10);
    }
}

// Keys other than Esc and Alt+X are read and dropped; Esc ends the pause at
// once and asks the running script to stop, Alt+X quits the program.
void pause_for(Session& session, uint32_t milliseconds) {
    ScriptState& script = session.script_state;
    uint32_t start = plat_tick_ms();
    for (;;) {
        KeyCode key = read_key();
        if (key == KEY_ESC) {
            script.script_stop_requested = true;
            return;
        }
        if (key == alt_letter('X')) {
            request_quit(session);
            script.script_stop_requested = true;
            return;
        }
        plat_sleep_ms(10);
        if (plat_tick_ms() - start >= milliseconds) return;
    }
}

} // namespace

CommandStatus pause_command(Session& session, const Tokens& line) {
    int32_t n = line.count > 1 ? parse_int(line[1]) : 0;
    if (n == 0)
        pause_until_key(session);
    else
        pause_for(session, static_cast<uint32_t>(n));
    return {};
}
