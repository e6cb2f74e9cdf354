#include "core/download_requests.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/link_record.h"
#include "core/link_send.h"
#include "core/shared_records.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "platform/platform.h"

namespace {

constexpr size_t DESCRIBED_SIZE = sizeof ShownName::text + 40;

// What the request would send, in words: "the program file", "file 2 of
// the series", a name.
void describe_file(const DownloadRequest& request, char* text, size_t capacity) {
    switch (request.kind) {
    case RequestKind::hot_key: std::snprintf(text, capacity, "the program file"); break;
    case RequestKind::series:
        std::snprintf(text, capacity, "file %d of the series",
                      static_cast<int>(request.series_index));
        break;
    case RequestKind::load:
    case RequestKind::typed_name:
        std::snprintf(text, capacity, "%s",
                      request.name[0] ? ShownName(request.name).text : "the file of Alt+E");
        break;
    }
}

// A request added behind one that the controller has not asked for yet:
// the user is told what it waits for and how to withdraw that one.
void say_waiting_behind(const DownloadRequest& request, const DownloadRequest& head) {
    char mine[DESCRIBED_SIZE], theirs[DESCRIBED_SIZE];
    describe_file(request, mine, sizeof mine);
    describe_file(head, theirs, sizeof theirs);
    con_line(COLOR_GREEN,
             "\n\r[Waiting: %s goes once the controller has asked for %s; %s withdraws "
             "that request]\n\r",
             mine, theirs, WITHDRAW_KEY_NAME);
}

} // namespace

void send_due_command(DownloadRequests& requests, Link& link, RunState& run_state,
                      const ModesAndQuit& modes) {
    // A run stopped by a failed transfer asks the controller for nothing
    // more: what waits is refused in words at the end.
    if (run_stopped(run_state)) return;
    char command[REQUEST_COMMAND_SIZE];
    if (modes.quit_requested) return; // nothing leaves once quit is asked for
    if (requests.take_due_command(command))
        send_to_link(link, run_state, command, std::strlen(command));
}

uint32_t ask_download(DownloadRequests& requests, RunState& run_state, const ModesAndQuit& modes,
                      const DownloadRequest& request) {
    uint32_t id = 0;
    PushResult result = modes.quit_requested ? PushResult::quitting : requests.push(request, &id);
    switch (result) {
    case PushResult::full: {
        char said[80];
        std::snprintf(said, sizeof said,
                      "[Download not asked for: %d requests are waiting already]",
                      DownloadRequests::CAPACITY);
        con_line(COLOR_RED, "\n\r%s\n\r", said);
        note_run_failure(run_state, EXIT_TRANSFER_FAILED, said);
        return 0;
    }
    case PushResult::quitting:
        say_not_sent(run_state, request, NotSentWhy::program_ended);
        return 0;
    case PushResult::resent: con_text("[asked again]"); break;
    case PushResult::added: {
        DownloadRequest head;
        if (requests.unanswered_head(&head) && head.id != id) say_waiting_behind(request, head);
        break;
    }
    }
    plat_wake_main(); // the service loop sends the command, or serves Alt+E's request
    return id;
}

void describe_unserved(const DownloadRequest& request, NotSentWhy why, char* line,
                       size_t capacity) {
    const char* because = why == NotSentWhy::program_ended ? "the program ended first"
                          : why == NotSentWhy::withdrawn   ? "withdrawn"
                                                           : "the controller did not ask for it";
    char file[DESCRIBED_SIZE];
    describe_file(request, file, sizeof file);
    std::snprintf(line, capacity, "\n\r[Not sent: %s; %s]\n\r", file, because);
}

void say_not_sent(RunState& run_state, const DownloadRequest& request, NotSentWhy why) {
    char line[DESCRIBED_SIZE + 80];
    describe_unserved(request, why, line, sizeof line);
    con_line(COLOR_RED, "%s", line);
    note_run_failure(run_state,
                     waits_for_trigger(request.kind) ? EXIT_NEVER_ASKED : EXIT_TRANSFER_FAILED,
                     trim_line(line));
}
