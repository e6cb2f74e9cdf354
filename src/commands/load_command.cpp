#include "commands/load_command.h"

#include <cstdio>
#include <cstring>

#include "commands/command_records.h"
#include "commands/tokenizer.h"
#include "core/console.h"
#include "core/download_requests.h"
#include "core/link.h"
#include "core/quit_request.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "keyboard/key_codes.h"
#include "keyboard/key_reader.h"
#include "platform/platform.h"

namespace {

// How often the wait looks at the keys.
constexpr int32_t KEY_LOOK_MS = 20;

// A controller that never answers with its trigger would hold the keyboard
// for good, so the wait for the transfer to START is bounded, counted from
// the asking (also while the request waits behind another); once the
// service loop has taken the request, the transfer is waited for however
// long it takes. Esc withdraws the request, F12 the one it waits behind (or
// itself at the head), Alt+X quits: each at once.
CommandStatus wait_for_own_transfer(CommandRecords& records, uint32_t id) {
    DownloadRequests& requests = records.download_requests;
    const int32_t bound = unattended(records.run_state)
                              ? records.run_state.options.answer_wait_ms
                              : records.command_limits.load_request_wait_ms;
    static constexpr KeyCode keys[] = {KEY_ESC, alt_letter('X'), fkey(12)};
    for (;;) {
        switch (requests.wait_for_load(id, bound, KEY_LOOK_MS)) {
        case LoadWaitEnd::served:
        case LoadWaitEnd::quitting: return {}; // one still waiting is refused at the end
        case LoadWaitEnd::withdrawn:
            plat_wake_main(); // the next request's turn
            con_text("[CMD Error: no download request from the controller.]\n");
            return command_failed(EXIT_NEVER_ASKED,
                                  "[CMD Error: no download request from the controller.]");
        case LoadWaitEnd::waiting: break;
        }
        KeyCode key = take_key_among(keys, 3);
        DownloadRequest taken;
        if (key == alt_letter('X')) {
            request_quit(records.modes, records.download_requests);
        } else if (key == KEY_ESC && requests.withdraw(id, &taken)) {
            plat_wake_main();
            say_not_sent(records.run_state, taken, NotSentWhy::withdrawn);
            return {};
        } else if (key == fkey(12) && requests.withdraw_head(&taken)) {
            plat_wake_main();
            say_not_sent(records.run_state, taken, NotSentWhy::withdrawn);
            if (taken.id == id) return {};
        }
    }
}

} // namespace

CommandStatus load_file_command(CommandRecords& records, const Tokens& line, const char* command) {
    if (line.count < 2) return command_failed(EXIT_COMMAND_ERROR);
    const char* name = line[1];
    // A name that does not fit a request's name (FILE_NAME_SIZE) is not taken: a cut name would
    // load a different file.
    char said[VISIBLE_GROWTH * ShownName::NAME_SIZE + 64];
    if (std::strlen(name) >= static_cast<size_t>(FILE_NAME_SIZE)) {
        std::snprintf(said, sizeof said, "[CMD Error: file name over %d characters.]",
                      FILE_NAME_SIZE - 1);
        con_printf("%s\n", said);
        return command_failed(EXIT_TRANSFER_FAILED, said);
    }
    int file = plat_file_open_read(name, false);
    if (file < 0) {
        std::snprintf(said, sizeof said, "[Can not find the file:%s]", ShownName(name).text);
        con_printf("%s\n", said);
        return command_failed(EXIT_TRANSFER_FAILED, said);
    }
    plat_file_close(file);
    DownloadRequest request;
    request.kind = RequestKind::load;
    copy_text(request.name, sizeof request.name, name);
    copy_text(request.command, sizeof request.command, command);
    // The service loop sends the command when the request comes to the
    // head, so the controller's answer always finds it.
    uint32_t id =
        ask_download(records.download_requests, records.run_state, records.modes, request);
    if (id == 0) return {}; // refused in words (queue full, program ending); noted there
    return wait_for_own_transfer(records, id);
}
