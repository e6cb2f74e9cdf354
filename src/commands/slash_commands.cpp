#include "commands/slash_commands.h"

#include "commands/load_command.h"
#include "commands/pause_command.h"
#include "commands/script_runner.h"
#include "commands/send_commands.h"
#include "commands/tokenizer.h"
#include "core/console.h"
#include "core/help_text.h"
#include "core/term_state.h"
#include "core/text.h"
#include "core/unattended.h"

namespace {

void load_command() {
    if (token_count < 2) {
        con_puts("[CMD Error: load without assign the file name.]");
        note_run_failure(EXIT_COMMAND_ERROR);
        return;
    }
    load_file_command("LOAD\r");
}

void loadr_command() {
    load_file_command("LOADR\r");
}
void loadb_command() {
    load_file_command("LOADB\r");
}
void upload_command() {
    load_file_command("UPLOAD\r");
}
void senddata_command() {
    send_data_command(false);
}
void sendcmd_command() {
    send_data_command(true);
}
void quit_command() {
    request_quit();
}
void help_command() {
    con_puts("\n");
    con_puts(HELP_SLASH_COMMANDS);
}

struct SlashCommand {
    const char* word;
    void (*action)();
};

// Looked up in this order; the first word equal to the command word, letter
// case aside, runs.
const SlashCommand commands[] = {
    {"load", load_command},       {"loadr", loadr_command},      {"loadb", loadb_command},
    {"upload", upload_command},   {"cls", clear_screen},         {"senddata", senddata_command},
    {"sendcmd", sendcmd_command}, {"sendhex", send_hex_command}, {"pause", pause_command},
    {"run", run_script},          {"quit", quit_command},        {"help", help_command},
};

} // namespace

void run_slash_command() {
    if (token_count < 1) return;
    const char* word = tokens[0][0] ? tokens[0] + 1 : tokens[0]; // the slash dropped
    for (const SlashCommand& command : commands) {
        if (equal_nocase(word, command.word)) {
            command.action();
            return;
        }
    }
    // A typo must not pass unnoticed (a line holding only the slash is no
    // command and stays silent).
    if (word[0] != 0) {
        con_printf("[CMD Error: unknown command: %s]\n", word);
        note_run_failure(EXIT_COMMAND_ERROR);
    }
}
