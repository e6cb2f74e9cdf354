#include "app/terminal.h"

#include <ctime>

#include "app/command_prompt.h"
#include "app/hot_keys.h"
#include "app/options.h"
#include "app/search.h"
#include "app/serve_request.h"
#include "app/session.h"
#include "app/session_views.h"
#include "app/unattended_session.h"
#include "core/console.h"
#include "core/link.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "keyboard/key_reader.h"
#include "keyboard/key_thread.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "settings/settings_controller.h"

namespace {

void show_banner() {
    con_line(COLOR_GREEN, "%s",
             "tavrel " TAVREL_VERSION " - UDP console terminal for networked controllers\n"
             "(c) 2026 the tavrel project. Free software under the MIT licence.\n");
}

} // namespace

void Terminal::run(int argc, char** argv) {
    Session& session = session_;
    SettingsState& settings_state = session.settings_state;
    plat_guard_std_streams();
    visible_utf8 = plat_console_utf8();
    take_early_options(argc, argv);
    plat_install_signal_handlers();
    init_key_input();
    save_title();
    show_banner();
    read_settings(settings_state);
    apply_options(session, argc, argv);
    RunState& run_state = session.run_state;
    if (run_state.options.search)
        end(search_controllers(session, named_controller(settings_state).port));
    run_state.options.keys_from_pipe =
        run_state.options.script == nullptr && !plat_in_is_terminal();
    // The report is replaced at once: one left by an earlier run can never
    // be taken for this run's.
    if (run_state.options.report_file &&
        start_report(session.run_report, run_state.options.report_file) != 0)
        end(EXIT_STARTUP);
    show_startup_settings(settings_state, session.work_dir);
    // A --run session leaves the settings file as it found it, so that runs
    // side by side can share a directory.
    if (settings_state.settings_dirty && run_state.options.script == nullptr)
        write_settings(settings_state);
    // A log asked for on the command line that cannot be had is a start-up
    // failure: a run that is kept for its log must not end as a success
    // without one.
    if (run_state.options.log_file &&
        start_logging(session.log_state, run_state.options.log_file) != 0)
        end(EXIT_STARTUP);
    // The first reading of the local time loads the time-zone data, which
    // takes memory from the heap: done now, so that a running session (the
    // file time of a download, Alt+D, Alt+T) never allocates.
    struct tm now;
    plat_local_time(&now);
    start_key_thread(session.link, run_state, session.modes, *this);
    if (plat_net_startup() != 0) {
        con_text(plat_net_startup_error());
        end(EXIT_STARTUP);
    }
    LinkRecords loop = link_records(session);
    end(run_link(loop, *this));
}

void Terminal::end(int code) {
    finish_report(session_.run_report, session_.run_state, code);
    plat_exit(code);
}

ControllerAddress Terminal::controller_address() {
    return named_controller(session_.settings_state);
}

void Terminal::serve_request(const DownloadRequest& request) {
    TransferRecords transfer = transfer_records(session_);
    serve_download_request(transfer, session_.download_requests, session_.settings_state, request);
}

void Terminal::hot_key(KeyCode code) {
    handle_hot_key(session_, code);
}

void Terminal::run_script() {
    run_script_session(session_);
}

void Terminal::input_ended() {
    linger_then_quit(session_);
}
