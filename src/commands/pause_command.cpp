#include "commands/pause_command.h"

#include <cstdint>

#include "commands/command_records.h"
#include "commands/tokenizer.h"
#include "core/quit_request.h"
#include "core/text.h"
#include "keyboard/key_reader.h"
#include "platform/platform.h"

namespace {

// Any key ends it, Esc included, and is used up; Alt+X also quits. When the
// keyboard has gone for good (input closed) no key can come, so the pause
// ends instead of waiting forever; so it does when the program is quitting.
void pause_until_key(CommandRecords& records) {
    ScriptState& script = records.script_state;
    for (;;) {
        KeyCode key = read_key();
        if (key == alt_letter('X')) {
            request_quit(records.modes, records.download_requests);
            script.script_stop_requested = true;
        }
        if (key != 0) return;
        if (key_input_ended() || records.modes.quit_requested) return;
        plat_sleep_ms(10);
    }
}

// Keys other than Esc and Alt+X are read and dropped; Esc ends the pause at
// once and asks the running script to stop, Alt+X quits the program.
void pause_for(CommandRecords& records, uint32_t milliseconds) {
    ScriptState& script = records.script_state;
    uint32_t start = plat_tick_ms();
    for (;;) {
        KeyCode key = read_key();
        if (key == KEY_ESC) {
            script.script_stop_requested = true;
            return;
        }
        if (key == alt_letter('X')) {
            request_quit(records.modes, records.download_requests);
            script.script_stop_requested = true;
            return;
        }
        plat_sleep_ms(10);
        if (plat_tick_ms() - start >= milliseconds) return;
    }
}

} // namespace

CommandStatus pause_command(CommandRecords& records, const Tokens& line) {
    int32_t n = line.count > 1 ? parse_int(line[1]) : 0;
    if (n == 0)
        pause_until_key(records);
    else
        pause_for(records, static_cast<uint32_t>(n));
    return {};
}
