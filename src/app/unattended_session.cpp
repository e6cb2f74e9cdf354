#include "app/unattended_session.h"

#include "app/pending_session.h"
#include "commands/load_command.h"
#include "commands/script_runner.h"
#include "core/download_requests.h"
#include "core/term_state.h"
#include "core/unattended.h"
#include "platform/platform.h"

namespace {

uint32_t quiet_ms() {
    return plat_tick_ms() - run_mode.last_activity_ms.load();
}

} // namespace

void linger_then_quit() {
    uint32_t linger = static_cast<uint32_t>(run_mode.linger_ms);
    for (;;) {
        if (link_state.quit_requested) return;
        bool running = run_mode.transfer_running || download_requests.typed_at_head();
        bool awaited = download_requests.armed_waiting();
        uint32_t quiet = quiet_ms();
        if (!running && !awaited && quiet >= linger) break;
        if (!running && awaited && quiet >= linger &&
            quiet >= static_cast<uint32_t>(
                         pending_session().command_limits.load_request_wait_ms)) { // TODO(session)
            note_run_failure(EXIT_NEVER_ASKED);
            break;
        }
        plat_sleep_ms(5);
    }
    request_quit();
}

void run_script_session() {
    wait_link_up();
    if (link_state.quit_requested) return;
    note_link_activity();
    run_script_file(pending_session(), run_mode.script); // TODO(session)
    linger_then_quit();
}
