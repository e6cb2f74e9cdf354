/*
 * Sends on the link while Link::lock keeps out the socket swap. The error is read inside the lock
 * and reported outside it. Every attempt, failed or not, counts as activity.
 */
#include "core/link_send.h"

#include <mutex>

#include "core/console.h"
#include "core/link_record.h"
#include "core/unattended.h"
#include "platform/platform.h"

int send_to_link(Link& link, RunState& run_state, const void* bytes, size_t length) {
    int n, error = 0;
    {
        std::lock_guard<std::mutex> guard(link.lock);
        n = plat_send(link.socket, bytes, length);
        if (n < 0) error = plat_last_error();
    }
    if (n < 0) report_error_code("send() failed", error);
    if (n < 0 && plat_net_failure_kind(error) == PLAT_NET_UNREACHABLE)
        note_run_failure(run_state, EXIT_LINK_FAILED);
    note_link_activity(run_state);
    return n;
}
