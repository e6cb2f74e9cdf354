#include "commands/script_runner.h"

#include <cstdio>

#include "commands/command_records.h"
#include "commands/script_directives.h"
#include "commands/script_tables.h"
#include "commands/tokenizer.h"
#include "core/console.h"
#include "core/quit_request.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "keyboard/key_reader.h"
#include "platform/platform.h"

namespace {

constexpr const char* DEFAULT_SCRIPT = "tavrel.F4";

// Carries out one line and notes its failure as the run's; returns the
// position to jump to, or -1. Lines that do not begin with a slash are free
// text. The words of a command line are this line's own, kept while its
// command runs (a script it runs included).
int32_t carry_out_line(CommandRecords& records, char* line, int32_t read_offset,
                       CommandLineAction run_command) {
    if (line[0] != '/') return -1;
    ScriptStep step;
    if (line[1] == '/') {
        step = carry_out_directive(records.script_state, line, read_offset);
    } else {
        TokenLine words;
        step.status = tokenize(words, line);
        if (!step.status.failed()) step.status = run_command(records, words.tokens());
    }
    note_command_status(records.run_state, step.status);
    return step.jump_to;
}

// A script may loop for ever (a jump back to a label): every 1000 lines or
// half a second, Esc stops it, as Esc in a timed pause does, and Alt+X quits
// the program. Other keys typed meanwhile are kept, in order, for the
// script's pauses or for after it; keys typed ahead for the pauses of a
// short script are left to them.
constexpr int32_t STOP_KEY_LINES = 1000;
constexpr uint32_t STOP_KEY_MS = 500;

struct StopKeyWatch {
    int32_t lines = 0;
    uint32_t since = plat_tick_ms();
};

void watch_stop_keys(CommandRecords& records, StopKeyWatch* watch) {
    if (++watch->lines < STOP_KEY_LINES && plat_tick_ms() - watch->since < STOP_KEY_MS) return;
    watch->lines = 0;
    watch->since = plat_tick_ms();
    KeyCode key = take_stop_key();
    if (key == alt_letter('X')) request_quit(records.modes, records.download_requests);
    if (key != 0) records.script_state.script_stop_requested = true;
}

// Reads the script one byte per read. read_offset counts the bytes consumed
// from the start of the file; a jump sets it to the label's position.
CommandStatus run_open_script(CommandRecords& records, int file, CommandLineAction run_command) {
    char script_line[SCRIPT_LINE_SIZE];
    int length = 0;
    int32_t read_offset = 0;
    int32_t lines = 0;
    StopKeyWatch watch;
    for (;;) {
        char byte;
        int n = plat_file_read(file, &byte, 1);
        if (n < 0) {
            // The caption, then the system's text for the read's own error.
            report_error_code("<ReadFile error>", plat_file_error());
            return command_failed(EXIT_SCRIPT_UNREADABLE);
        }
        bool at_end = n == 0;
        if (!at_end) {
            ++read_offset;
            if (byte != '\r' && byte != '\n') {
                script_line[length++] = byte;
                if (length < SCRIPT_LINE_SIZE - 1) continue;
            }
        }
        script_line[length] = 0;
        length = 0;
        int32_t target = carry_out_line(records, script_line, read_offset, run_command);
        // Once the program is quitting the script runs on to its end, its
        // jumps not taken, so that a loop cannot hold the end for ever (each
        // download asked for is refused in words at once).
        if (records.modes.quit_requested) target = -1;
        if (target >= 0 && plat_file_seek(file, target) == 0) {
            read_offset = target;
        } else {
            target = -1;
        }
        watch_stop_keys(records, &watch);
        if (records.script_state.script_stop_requested) return {};
        // An unattended run stops at a failed transfer (--keep-going aside):
        // no later line, at any level, reaches the controller.
        if (run_stopped(records.run_state)) return {};
        int32_t limit = records.command_limits.script_line_limit;
        if (limit > 0 && ++lines >= limit) return {};
        // A jump on a last line without a line end is taken like any other:
        // whether the file ends in a line end should not change what a
        // script does.
        if (at_end && target < 0) return {};
    }
}

} // namespace

CommandStatus run_script(CommandRecords& records, const Tokens& line,
                         CommandLineAction run_command) {
    return run_script_file(records, line.count < 2 ? DEFAULT_SCRIPT : line[1], run_command);
}

CommandStatus run_script_file(CommandRecords& records, const char* name,
                              CommandLineAction run_command) {
    int file = plat_file_open_read(name, true);
    if (file < 0) {
        char said[VISIBLE_GROWTH * ShownName::NAME_SIZE + 40];
        std::snprintf(said, sizeof said, "Can not open the file : %s", ShownName(name).text);
        con_line(COLOR_SCRIPT_ERROR, "\n%s\n", said);
        return command_failed(EXIT_SCRIPT_UNREADABLE, said);
    }
    records.script_state.script_stop_requested = false;
    clear_script_tables(records.script_state);
    CommandStatus status = run_open_script(records, file, run_command);
    plat_file_close(file);
    return status;
}
