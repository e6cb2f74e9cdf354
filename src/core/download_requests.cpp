#include "core/download_requests.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/link_send.h"
#include "core/session.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "platform/platform.h"

void send_due_command(Session& session) {
    // A run stopped by a failed transfer asks the controller for nothing
    // more: what waits is refused in words at the end.
    if (run_stopped(session.run_mode)) return;
    DownloadRequests& download_requests = session.download_requests;
    char command[REQUEST_COMMAND_SIZE];
    if (download_requests.take_due_command(command))
        send_to_link(session, command, std::strlen(command));
    // A request of Alt+E at the head is the service loop's to serve now.
    if (download_requests.typed_at_head()) plat_wake_main();
}

uint32_t ask_download(Session& session, const DownloadRequest& request) {
    uint32_t id = session.download_requests.push(request);
    if (id == 0) {
        char said[80];
        std::snprintf(said, sizeof said,
                      "[Download not asked for: %d requests are waiting already]",
                      DownloadRequests::CAPACITY);
        set_color(COLOR_RED);
        con_printf("\n\r%s\n\r", said);
        set_color(COLOR_NORMAL);
        note_run_failure(session.run_mode, EXIT_TRANSFER_FAILED, said);
        return 0;
    }
    send_due_command(session);
    return id;
}

void describe_unserved(const DownloadRequest& request, char* line, size_t capacity) {
    const char* why = !is_armed(request.kind) || !request.command_sent
                          ? "the program ended first"
                          : "the controller did not ask for it";
    switch (request.kind) {
    case RequestKind::hot_key:
        std::snprintf(line, capacity, "\n\r[Not sent: the program file; %s]\n\r", why);
        break;
    case RequestKind::series:
        std::snprintf(line, capacity, "\n\r[Not sent: file %d of the series; %s]\n\r",
                      static_cast<int>(request.series_index), why);
        break;
    case RequestKind::load:
    case RequestKind::typed_name:
        std::snprintf(line, capacity, "\n\r[Not sent: %s; %s]\n\r",
                      request.name[0] ? ShownName(request.name).text : "the file of Alt+E", why);
        break;
    }
}
