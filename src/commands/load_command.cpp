#include "commands/load_command.h"

#include <cstring>
#include <mutex>

#include "commands/command_limits.h"
#include "commands/tokenizer.h"
#include "core/console.h"
#include "core/link.h"
#include "core/term_state.h"
#include "core/text.h"
#include "core/unattended.h"
#include "platform/platform.h"

namespace {

// Takes the armed load request back, unless the main thread has taken it
// meanwhile (then its download runs and ends the wait as usual).
bool disarm() {
    int32_t armed = DOWNLOAD_WAIT_LOAD;
    return download_state.download_wait.compare_exchange_strong(armed, DOWNLOAD_WAIT_NONE);
}

// Polls load_done every 10 ms. A controller that never answers with its
// trigger would hold the keyboard for good, so the wait for the download to
// START is bounded; once the main thread has taken the request, the transfer
// is waited for however long it takes. A quit request ends the wait at once.
void wait_for_download() {
    uint32_t start = plat_tick_ms();
    while (download_state.load_done == 0) {
        if (link_state.quit_requested) {
            disarm();
            return;
        }
        if (download_state.download_wait == DOWNLOAD_WAIT_LOAD &&
            plat_tick_ms() - start >= static_cast<uint32_t>(command_limits.load_request_wait_ms) &&
            disarm()) {
            con_puts("[CMD Error: no download request from the controller.]\n");
            note_run_failure(EXIT_NEVER_ASKED);
            return;
        }
        plat_sleep_ms(10);
    }
}

} // namespace

void load_file_command(const char* command) {
    if (token_count < 2) {
        note_run_failure(EXIT_COMMAND_ERROR);
        return;
    }
    const char* name = tokens[1];
    // A name that does not fit current_file is not taken: a cut name would
    // load a different file.
    if (std::strlen(name) >= static_cast<size_t>(FILE_NAME_SIZE)) {
        con_printf("[CMD Error: file name over %d characters.]\n", FILE_NAME_SIZE - 1);
        note_run_failure(EXIT_TRANSFER_FAILED);
        return;
    }
    int file = plat_file_open_read(name, false);
    if (file < 0) {
        con_printf("[Can not find the file:%s]\n", name);
        note_run_failure(EXIT_TRANSFER_FAILED);
        return;
    }
    plat_file_close(file);
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        copy_text(download_state.current_file, sizeof download_state.current_file, name);
    }
    // Armed before the command goes out, so the controller's answer always
    // finds the request.
    download_state.load_done = 0;
    download_state.download_wait = DOWNLOAD_WAIT_LOAD;
    send_to_link(command, std::strlen(command));
    wait_for_download();
}
