/*
 * Tells the user and the run what a failed receive on the link means. The linked controller's
 * address is copied under the link's lock. An unreachable controller is recorded as the run's
 * failure on every such receive, but is told on screen only once until note_controller_heard
 * clears refusal_told. Any failure other than "try again" or unreachable is left to the caller.
 */
#include "core/link_refused.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/link_record.h"
#include "core/shared_records.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "platform/platform.h"

ControllerAddress linked_controller(Link& link) {
    ControllerAddress linked;
    {
        std::lock_guard<std::mutex> guard(link.lock);
        std::memcpy(linked.server, link.linked_server, sizeof linked.server);
        linked.port = link.linked_port;
    }
    // The copy ends terminated even when linked_server filled its whole array without a
    // terminator.
    linked.server[sizeof linked.server - 1] = 0;
    return linked;
}

void linked_controller_shown(Link& link, char* server, size_t capacity, int* port) {
    ControllerAddress linked = linked_controller(link);
    *port = static_cast<int>(linked.port);
    visible_line(linked.server, server, capacity);
}

bool link_receive_survives(Link& link, RunState& run_state, int error) {
    PlatNetFailure kind = plat_net_failure_kind(error);
    if (kind == PLAT_NET_AGAIN) return true;
    if (kind != PLAT_NET_UNREACHABLE) return false;
    // Sized for the server text after visible_line widens each byte by up to VISIBLE_GROWTH, plus
    // the terminator.
    char server[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    int port = 0;
    linked_controller_shown(link, server, sizeof server, &port);
    char reason[256];
    size_t n = copy_text(reason, sizeof reason, plat_error_text(error));
    while (n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r')) reason[--n] = 0;
    char line[sizeof server + sizeof reason + 64];
    std::snprintf(line, sizeof line, "The controller at %s port %d cannot be reached (%s)", server,
                  port, reason);
    note_run_failure(run_state, EXIT_LINK_FAILED, line);
    // note_run_failure runs on every unreachable receive; only the screen line is held back.
    if (link.refusal_told) return true;
    link.refusal_told = true;
    con_line(COLOR_RED, "\n%s; still listening.\n", line);
    return true;
}

void note_controller_heard(Link& link) {
    link.refusal_told = false;
}
