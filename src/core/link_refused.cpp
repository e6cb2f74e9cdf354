#include "core/link_refused.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/session.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "platform/platform.h"

void controller_shown(SettingsState& settings_state, char* server, size_t capacity, int* port) {
    char given[SERVER_TEXT_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::memcpy(given, settings_state.server_text, sizeof given);
        *port = static_cast<int>(settings_state.server_port);
    }
    given[sizeof given - 1] = 0;
    visible_line(given, server, capacity);
}

bool link_receive_survives(Session& session, int error) {
    PlatNetFailure kind = plat_net_failure_kind(error);
    if (kind == PLAT_NET_AGAIN) return true;
    if (kind != PLAT_NET_UNREACHABLE) return false;
    char server[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    int port = 0;
    controller_shown(session.settings_state, server, sizeof server, &port);
    char reason[256];
    size_t n = copy_text(reason, sizeof reason, plat_error_text(error));
    while (n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r')) reason[--n] = 0;
    char line[sizeof server + sizeof reason + 64];
    std::snprintf(line, sizeof line, "The controller at %s port %d cannot be reached (%s)", server,
                  port, reason);
    note_run_failure(session.run_mode, EXIT_LINK_FAILED, line);
    if (session.link.refusal_told) return true;
    session.link.refusal_told = true;
    set_color(COLOR_RED);
    con_printf("\n%s; still listening.\n", line);
    set_color(COLOR_NORMAL);
    return true;
}

void note_controller_heard(Session& session) {
    session.link.refusal_told = false;
}
