#include "app/command_prompt.h"

#include <mutex>

#include "app/session_views.h"
#include "app/work_dir.h"
#include "commands/slash_commands.h"
#include "commands/tokenizer.h"
#include "core/console.h"
#include "core/log_file.h"
#include "core/text.h"
#include "core/visible_text.h"
#include "keyboard/key_reader.h"
#include "settings/settings.h"
#include "settings/settings_controller.h"
#include "settings/settings_state.h"

namespace {

constexpr int PROMPT_LINE_SIZE = 256;

// F: the name and extension of the text after the letter become the program
// name. A name that does not fit run_program is not taken (a cut name would
// download another file); the name in force is shown either way.
void program_name_command(SettingsState& settings_state, const char* text) {
    char name[PROMPT_LINE_SIZE];
    size_t length = path_name_ext(text, name, sizeof name);
    if (length >= static_cast<size_t>(FILE_NAME_SIZE)) {
        con_printf("\n[CMD Error: file name over %d characters.]", FILE_NAME_SIZE - 1);
        length = 0;
    }
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        if (length > 0)
            copy_text(settings_state.values.run_program, sizeof settings_state.values.run_program,
                      name);
        copy_text(name, sizeof name, settings_state.values.run_program);
    }
    con_printf("\nWhen Press F8/F9/F10 will auto download the file:%s\n", ShownName(name).text);
    write_settings(settings_state);
}

// 0 when the log is open; -1, after a line saying why, when it is not. Only
// a regular file is taken: a device or a pipe would block the receive path
// or lose what it is given.
int open_log_file(LogState& log_state) {
    const char* name = log_state.log_file_name;
    if (name[0] == 0) return -1;
    ShownName shown(name);
    con_printf("\nstart log data to file:%s\n", shown.text);
    if (log_open(log_state, name) != 0) {
        con_printf("Can not open file %s for write.", shown.text);
        return -1;
    }
    con_printf("Creat file(%s) success!\nIf the file exist, data will appand to the end of the "
               "file.",
               shown.text);
    return 0;
}

void log_on(Session& session, const char* line) {
    LogState& log_state = session.log_state;
    log_state.log_enabled = true;
    if (log_is_open(log_state)) {
        con_text("\nLog mode=ON now.");
        return;
    }
    TokenLine words;
    note_command_status(session.run_state, tokenize(words, line));
    if (words.count >= 2)
        copy_text(log_state.log_file_name, sizeof log_state.log_file_name, words.words[1]);
    open_log_file(log_state);
}

// Log mode goes off before the file is closed, so the receive path stops
// writing first; the close itself waits for a write in progress.
void log_off(LogState& log_state) {
    log_state.log_enabled = false;
    if (log_is_open(log_state)) {
        log_close(log_state);
        con_text("\nStop log mode.");
    } else {
        con_text("\nLog mode=OFF now.");
    }
}

// L: the character after the letter decides; '0' is off, anything else on.
void log_command(Session& session, const char* line) {
    if (line[1] == '0')
        log_off(session.log_state);
    else
        log_on(session, line);
}

// P: enters the directory after the letter, if any, then shows the working
// directory and takes its settings file.
void work_dir_command(Session& session, const char* text) {
    SettingsState& settings_state = session.settings_state;
    if (text[0] != 0) {
        enter_directory(text);
        refresh_title(session.work_dir);
    }
    show_work_dir(session.work_dir, "\nCurrent work directory=\"%s\"\n");
    reload_settings(settings_state);
    show_settings(settings_state);
    tell_if_settings_name_another_controller(settings_state, session.link);
}

void carry_out(Session& session, const char* line) {
    switch (line[0]) {
    case '/': {
        TokenLine words;
        CommandStatus status = tokenize(words, line);
        set_color(COLOR_NORMAL); // a slash command prints in the resting colour
        if (!status.failed()) {
            CommandRecords records = command_records(session);
            status = run_slash_command(records, words.tokens());
        }
        note_command_status(session.run_state, status);
        break;
    }
    case 'F':
    case 'f': program_name_command(session.settings_state, line + 1); break;
    case 'L':
    case 'l': log_command(session, line); break;
    case 'P':
    case 'p': work_dir_command(session, line + 1); break;
    default: con_text("\nUnknown command\n"); break;
    }
}

} // namespace

void command_prompt(Session& session) {
    // The prompt, then the typing colour, which stays in force while the
    // line is typed (read_line echoes in it); the output colour after it
    // stays for whatever lines the command prints, and the resting colour
    // comes back once it is done.
    con_line_then(COLOR_PROMPT, COLOR_PROMPT_TYPING, "\ntavrelCmd:");
    char line[PROMPT_LINE_SIZE];
    if (read_line(line, sizeof line)) {
        set_color(COLOR_PROMPT_OUTPUT);
        carry_out(session, line);
    } else {
        con_text("\n");
    }
    set_color(COLOR_NORMAL);
    con_text("\n");
}

int start_logging(LogState& log_state, const char* name) {
    log_state.log_enabled = true;
    copy_text(log_state.log_file_name, sizeof log_state.log_file_name, name);
    return open_log_file(log_state);
}
