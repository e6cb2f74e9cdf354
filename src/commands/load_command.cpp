#include "commands/load_command.h"

#include <cstdio>
#include <cstring>

#include "commands/tokenizer.h"
#include "core/console.h"
#include "core/download_requests.h"
#include "core/link.h"
#include "core/session.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "platform/platform.h"

void load_file_command(Session& session, const Tokens& line, const char* command) {
    if (line.count < 2) {
        note_run_failure(session.run_mode, EXIT_COMMAND_ERROR);
        return;
    }
    const char* name = line[1];
    // A name that does not fit current_file is not taken: a cut name would
    // load a different file.
    char said[VISIBLE_GROWTH * ShownName::NAME_SIZE + 64];
    if (std::strlen(name) >= static_cast<size_t>(FILE_NAME_SIZE)) {
        std::snprintf(said, sizeof said, "[CMD Error: file name over %d characters.]",
                      FILE_NAME_SIZE - 1);
        con_printf("%s\n", said);
        note_run_failure(session.run_mode, EXIT_TRANSFER_FAILED, said);
        return;
    }
    int file = plat_file_open_read(name, false);
    if (file < 0) {
        std::snprintf(said, sizeof said, "[Can not find the file:%s]", ShownName(name).text);
        con_printf("%s\n", said);
        note_run_failure(session.run_mode, EXIT_TRANSFER_FAILED, said);
        return;
    }
    plat_file_close(file);
    DownloadRequest request;
    request.kind = RequestKind::load;
    copy_text(request.name, sizeof request.name, name);
    copy_text(request.command, sizeof request.command, command);
    // The command goes out with the request (at once when no other download
    // is in play), so the controller's answer always finds it.
    uint32_t id = ask_download(session, request);
    if (id == 0) return;
    // A controller that never answers with its trigger would hold the
    // keyboard for good, so the wait for the transfer to START is bounded;
    // once the service loop has taken the request, the transfer is waited
    // for however long it takes. A quit request ends the wait at once.
    if (session.download_requests.wait_for_load(id, session.command_limits.load_request_wait_ms) ==
        LoadWaitEnd::withdrawn) {
        send_due_command(session); // the next request's turn
        con_puts("[CMD Error: no download request from the controller.]\n");
        note_run_failure(session.run_mode, EXIT_NEVER_ASKED,
                         "[CMD Error: no download request from the controller.]");
    }
}
