#include "core/link_refused.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/term_state.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "platform/platform.h"

namespace {
// A forged or repeated refusal must not fill the screen: one line until the
// controller is heard from again.
std::atomic<bool> refusal_told{false};
} // namespace

void controller_shown(char* server, size_t capacity, int* port) {
    char given[SERVER_TEXT_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::memcpy(given, settings_state.server_text, sizeof given);
        *port = static_cast<int>(settings_state.server_port);
    }
    given[sizeof given - 1] = 0;
    visible_line(given, server, capacity);
}

bool link_receive_survives(int error) {
    PlatNetFailure kind = plat_net_failure_kind(error);
    if (kind == PLAT_NET_AGAIN) return true;
    if (kind != PLAT_NET_UNREACHABLE) return false;
    note_run_failure(EXIT_LINK_FAILED);
    if (refusal_told.exchange(true)) return true;
    char server[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    int port = 0;
    controller_shown(server, sizeof server, &port);
    char reason[256];
    size_t n = copy_text(reason, sizeof reason, plat_error_text(error));
    while (n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r')) reason[--n] = 0;
    set_color(COLOR_RED);
    con_printf("\nThe controller at %s port %d cannot be reached (%s); still listening.\n", server,
               port, reason);
    set_color(COLOR_NORMAL);
    return true;
}

void note_controller_heard() {
    refusal_told = false;
}
