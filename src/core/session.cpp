/*
 * Quitting: flags the request, wakes both threads and download waits.
 */
#include "core/session.h"

#include "platform/platform.h"

void request_quit(Session& session) {
    session.modes.quit_requested = true;
    plat_wake_main();
    plat_key_wake();
    session.download_requests.begin_quitting();
}
