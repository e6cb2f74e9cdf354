/*
 * Runs one slash command by matching its word against a fixed table and calling that entry's
 * action. The command prompt and the script runner both come in through run_slash_command, and
 * /run passes the same function back to run_script, so every script line takes the same path. The
 * four load commands share load_file_command and differ only in the command text they pass.
 * senddata and sendcmd differ only in the flag they pass. Failures return a failed status with
 * EXIT_COMMAND_ERROR.
 */
#include "commands/slash_commands.h"

#include <cstdio>

#include "commands/command_records.h"
#include "commands/load_command.h"
#include "commands/pause_command.h"
#include "commands/script_runner.h"
#include "commands/send_commands.h"
#include "commands/tokenizer.h"
#include "core/console.h"
#include "core/help_text.h"
#include "core/quit_request.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"

namespace {

CommandStatus load_command(CommandRecords& records, const Tokens& line) {
    // Only /load insists on a file name here; loadr, loadb and upload hand any word count on to
    // load_file_command.
    if (line.count < 2) {
        con_text("[CMD Error: load without assign the file name.]");
        return command_failed(EXIT_COMMAND_ERROR);
    }
    return load_file_command(records, line, "LOAD\r");
}

CommandStatus loadr_command(CommandRecords& records, const Tokens& line) {
    return load_file_command(records, line, "LOADR\r");
}
CommandStatus loadb_command(CommandRecords& records, const Tokens& line) {
    return load_file_command(records, line, "LOADB\r");
}
CommandStatus upload_command(CommandRecords& records, const Tokens& line) {
    return load_file_command(records, line, "UPLOAD\r");
}
CommandStatus senddata_command(CommandRecords& records, const Tokens& line) {
    return send_data_command(records, line, false);
}
CommandStatus sendcmd_command(CommandRecords& records, const Tokens& line) {
    return send_data_command(records, line, true);
}
CommandStatus cls_command(CommandRecords&, const Tokens&) {
    clear_screen();
    return {};
}
CommandStatus quit_command(CommandRecords& records, const Tokens&) {
    request_quit(records.modes, records.download_requests);
    return {};
}
CommandStatus help_command(CommandRecords&, const Tokens&) {
    con_text("\n");
    con_text(HELP_SLASH_COMMANDS);
    return {};
}
// A script's command lines are slash commands too.
CommandStatus run_command(CommandRecords& records, const Tokens& line) {
    return run_script(records, line, run_slash_command);
}

struct SlashCommand {
    const char* word;
    CommandStatus (*action)(CommandRecords&, const Tokens&);
};

// Looked up in this order; the first word equal to the command word, letter
// case aside, runs.
const SlashCommand commands[] = {
    {"load", load_command},       {"loadr", loadr_command},      {"loadb", loadb_command},
    {"upload", upload_command},   {"cls", cls_command},          {"senddata", senddata_command},
    {"sendcmd", sendcmd_command}, {"sendhex", send_hex_command}, {"pause", pause_command},
    {"run", run_command},         {"quit", quit_command},        {"help", help_command},
};

} // namespace

CommandStatus run_slash_command(CommandRecords& records, const Tokens& line) {
    if (line.count < 1) return {};
    // An empty word 0 is left as it is, so the pointer never steps past its terminator; for
    // "/LOAD" the word is "LOAD", which matches "load".
    const char* word = line[0][0] ? line[0] + 1 : line[0]; // the slash dropped
    for (const SlashCommand& command : commands) {
        if (equal_nocase(word, command.word)) return command.action(records, line);
    }
    // A typo must not pass unnoticed (a line holding only the slash is no
    // command and stays silent).
    if (word[0] != 0) {
        // The room is the shown name plus 40 bytes for the message around it; snprintf cuts
        // anything longer, and the same text goes both to the console and into the failed status.
        char said[sizeof ShownName::text + 40];
        std::snprintf(said, sizeof said, "[CMD Error: unknown command: %s]", ShownName(word).text);
        con_printf("%s\n", said);
        return command_failed(EXIT_COMMAND_ERROR, said);
    }
    return {};
}
