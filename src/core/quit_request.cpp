/*
 * Sets the quit flag first, then wakes the main thread, the key thread and the download waits.
 */
#include "core/quit_request.h"

#include "core/request_queue.h"
#include "core/shared_records.h"
#include "platform/platform.h"

void request_quit(ModesAndQuit& modes, DownloadRequests& requests) {
    modes.quit_requested = true;
    plat_wake_main();
    plat_key_wake();
    requests.begin_quitting();
}
