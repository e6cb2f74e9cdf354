#include "app/unattended_session.h"

#include "app/session_views.h"
#include "commands/load_command.h"
#include "commands/script_runner.h"
#include "commands/slash_commands.h"
#include "core/download_requests.h"
#include "core/quit_request.h"
#include "core/unattended.h"
#include "platform/platform.h"

namespace {

uint32_t quiet_ms(const RunState& run_state) {
    return plat_tick_ms() - run_state.last_activity_ms.load();
}

} // namespace

void linger_then_quit(Session& session) {
    uint32_t linger = static_cast<uint32_t>(session.run_state.options.linger_ms);
    for (;;) {
        if (session.modes.quit_requested) return;
        // Once a failed transfer stopped the run, the requests still waiting
        // are never served: they are refused in words at the end.
        bool stopped = run_stopped(session.run_state);
        bool running = session.run_state.transfer_running ||
                       (!stopped && session.download_requests.typed_name_at_head());
        bool awaited = !stopped && session.download_requests.armed_waiting();
        uint32_t quiet = quiet_ms(session.run_state);
        // An armed request the controller does not ask for is refused by the
        // service loop once --answer-wait has passed since its asking.
        if (!running && !awaited && quiet >= linger) break;
        plat_sleep_ms(5);
    }
    request_quit(session.modes, session.download_requests);
}

void run_script_session(Session& session) {
    wait_link_up(session.run_state, session.modes);
    if (session.modes.quit_requested) return;
    note_link_activity(session.run_state);
    CommandRecords records = command_records(session);
    note_command_status(
        session.run_state,
        run_script_file(records, session.run_state.options.script, run_slash_command));
    linger_then_quit(session);
}
