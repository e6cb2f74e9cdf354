#include "app/hot_keys.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/command_prompt.h"
#include "app/serve_request.h"
#include "app/session_views.h"
#include "app/work_dir.h"
#include "commands/script_runner.h"
#include "commands/slash_commands.h"
#include "core/console.h"
#include "core/download_requests.h"
#include "core/help_text.h"
#include "core/link.h"
#include "core/link_refused.h"
#include "core/quit_request.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "download/file_name_prompt.h"
#include "keyboard/key_reader.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "settings/settings_controller.h"
#include "settings/settings_state.h"

namespace {

// F7's search request; controllers on the local network answer it on the
// reply socket.
constexpr char SEARCH_REQUEST[] = "VORTEQKR420,00\r";
// The new working directory typed after Alt+P, its terminating zero included.
constexpr size_t NEW_PATH_SIZE = 252;

void send_text(Session& session, const char* text) {
    send_to_link(session.link, session.run_state, text, std::strlen(text));
}

// A request of its own, with the command that makes the controller ask for
// the file: it goes out at once when no other download is in play, else when
// this request's turn comes.
void arm_download(Session& session, const char* marker, const char* command, AfterTransfer after) {
    DownloadRequest request;
    request.kind = RequestKind::hot_key;
    request.after = after;
    copy_text(request.command, sizeof request.command, command);
    con_text(marker);
    ask_download(session.download_requests, session.run_state, session.modes, request);
}

void send_date_line(Session& session) {
    struct tm now;
    plat_local_time(&now);
    char line[40];
    int n = std::snprintf(line, sizeof line, "date %02d/%02d/%04d\r", now.tm_mon + 1, now.tm_mday,
                          now.tm_year + 1900);
    send_to_link(session.link, session.run_state, line, static_cast<size_t>(n));
}

void send_time_line(Session& session) {
    struct tm now;
    plat_local_time(&now);
    char line[40];
    int n = std::snprintf(line, sizeof line, "time %02d:%02d:%02d\r", now.tm_hour, now.tm_min,
                          now.tm_sec);
    send_to_link(session.link, session.run_state, line, static_cast<size_t>(n));
}

void toggle_line_mode(ModesAndQuit& modes) {
    bool on = !modes.line_mode;
    modes.line_mode = on;
    con_line(COLOR_GREEN, "%s", on ? "Set to Line Mode\n\r" : "Back to normal mode.\n\r");
}

void start_download_series(Session& session) {
    SettingsState& settings_state = session.settings_state;
    con_text("[ALT_F9]");
    char names[LIST_ENTRIES][LIST_ENTRY_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::memcpy(names, settings_state.values.auto_files, sizeof names);
    }
    if (names[0][0] == 0) return;
    DownloadRequest first;
    first.kind = RequestKind::series;
    first.series_index = 0;
    copy_text(first.command, sizeof first.command, "LOAD\r");
    if (ask_download(session.download_requests, session.run_state, session.modes, first) == 0)
        return;
    for (int i = 0; i < LIST_ENTRIES && names[i][0]; ++i)
        con_printf("[%d=%s]", i, ShownName(names[i]).text);
}

void search_controllers(Session& session) {
    if (!session.modes.broadcast_mode) return;
    con_text("[UDP_SEARCH]\n");
    send_to_link(session.link, session.run_state, SEARCH_REQUEST, sizeof SEARCH_REQUEST - 1);
}

// The name typed goes with the request: whatever happens meanwhile, this
// request sends this file (an empty answer: the name is asked for again when
// the transfer starts).
void ask_download_file(Session& session) {
    DownloadRequest request;
    request.kind = RequestKind::typed_name;
    prompt_download_file(request.name);
    if (request.name[0] == 0 && quit_key_waiting()) return; // Alt+X at the prompt: it quits
    ask_download(session.download_requests, session.run_state, session.modes, request);
}

// F12: the request that waits for the controller's '!' (the head of the
// queue) is taken back, and the next one has its turn.
void withdraw_waiting_request(Session& session) {
    DownloadRequest taken;
    if (session.download_requests.withdraw_head(&taken)) {
        plat_wake_main();
        say_not_sent(session.run_state, taken, NotSentWhy::withdrawn);
        return;
    }
    con_text("[No download request waits for the controller]");
}

void run_default_script(Session& session) {
    CommandRecords records = command_records(session);
    note_command_status(session.run_state,
                        run_script_file(records, "tavrel.F4", run_slash_command));
}

void change_work_dir(Session& session) {
    SettingsState& settings_state = session.settings_state;
    con_text("New path=");
    // The typing colour stays in force while the path is typed (read_line
    // echoes in it), so it is a change of its own, ended after the line.
    set_color(COLOR_PATH_TYPING);
    char path[NEW_PATH_SIZE];
    if (!read_line(path, sizeof path)) {
        con_text("\n\r");
        set_color(COLOR_NORMAL);
        return;
    }
    set_color(COLOR_NORMAL);
    enter_directory(path);
    refresh_title(session.work_dir);
    show_work_dir_line(session.work_dir, COLOR_GREEN, "\n\rCurrent work directory=\"%s\"\n\r");
    reload_settings(settings_state);
    show_settings(settings_state);
    tell_if_settings_name_another_controller(settings_state, session.link);
}

// F1: the keys, the prompt's lines and the slash commands; nothing else
// changes.
void show_key_list() {
    OutputPiece piece; // longer than a line's buffer: one piece, one lock taking
    piece.color(COLOR_GREEN);
    piece.text("\n", 1);
    for (const char* text : {HELP_KEYS, HELP_PROMPT, HELP_SLASH_COMMANDS})
        piece.text(text, std::strlen(text));
    piece.color(COLOR_NORMAL);
}

// F5 and Alt+F5; a run command refused for its length is a failed command.
void run_command_key(Session& session, const char* name) {
    ExitCode code = send_run_command(session.link, session.run_state, session.settings_state, name);
    if (code != EXIT_OK) note_run_failure(session.run_state, code);
}

} // namespace

void handle_hot_key(Session& session, KeyCode code) {
    SettingsState& settings_state = session.settings_state;
    switch (code) {
    case fkey(1): show_key_list(); break;
    case fkey(2): edit_program_name(settings_state); break;
    case fkey(3): send_text(session, "run\r"); break;
    case fkey(4): run_default_script(session); break;
    case fkey(5): run_command_key(session, nullptr); break;
    case fkey(6): edit_run_params(settings_state); break;
    case fkey(7): search_controllers(session); break;
    case fkey(8): arm_download(session, "[F8]", "LOAD\r", AfterTransfer::send_name); break;
    case fkey(9): arm_download(session, "[F9]", "LOAD\r", AfterTransfer::nothing); break;
    case fkey(10):
        arm_download(session, "[F10][ALT_F10]", "LOADR\r", AfterTransfer::send_runr);
        break;
    case fkey(12): withdraw_waiting_request(session); break;
    case ctrl_fkey(6): clear_screen(); break;
    case alt_letter('C'): command_prompt(session); break;
    case alt_letter('D'): send_date_line(session); break;
    case alt_letter('E'): ask_download_file(session); break;
    case alt_letter('L'): toggle_line_mode(session.modes); break;
    case alt_letter('P'): change_work_dir(session); break;
    case alt_letter('T'): send_time_line(session); break;
    case alt_letter('X'): request_quit(session.modes, session.download_requests); break;
    case alt_fkey(2): edit_auto_files(settings_state); break;
    case alt_fkey(5): run_command_key(session, "runr"); break;
    case alt_fkey(9): start_download_series(session); break;
    case alt_fkey(10): arm_download(session, "[ALT_F10]", "LOADR\r", AfterTransfer::nothing); break;
    default: break;
    }
}
