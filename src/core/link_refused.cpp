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

void controller_shown(SettingsState& settings_state, char* server, size_t capacity, int* port) {
    char given[SERVER_TEXT_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::memcpy(given, settings_state.server_text, sizeof given);
        *port = static_cast<int>(settings_state.server_port);
    }
    given[sizeof given - 1] = 0;
    visible_line(given, server, capacity);
}

void linked_controller_shown(Link& link, char* server, size_t capacity, int* port) {
    char given[SERVER_TEXT_SIZE];
    {
        std::lock_guard<std::mutex> guard(link.lock);
        std::memcpy(given, link.linked_server, sizeof given);
        *port = static_cast<int>(link.linked_port);
    }
    given[sizeof given - 1] = 0;
    visible_line(given, server, capacity);
}

void tell_if_settings_name_another_controller(SettingsState& settings_state, Link& link) {
    char linked[SERVER_TEXT_SIZE], named[SERVER_TEXT_SIZE];
    int32_t linked_port = 0, named_port = 0;
    {
        std::lock_guard<std::mutex> guard(link.lock);
        std::memcpy(linked, link.linked_server, sizeof linked);
        linked_port = link.linked_port;
    }
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::memcpy(named, settings_state.server_text, sizeof named);
        named_port = settings_state.server_port;
    }
    linked[sizeof linked - 1] = 0;
    named[sizeof named - 1] = 0;
    if (linked[0] == 0) return; // no link set up yet: it will take these
    if (std::strcmp(linked, named) == 0 && linked_port == named_port) return;
    char linked_shown[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    char named_shown[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    visible_line(linked, linked_shown, sizeof linked_shown);
    visible_line(named, named_shown, sizeof named_shown);
    con_line(COLOR_GREEN,
             "The settings here name the controller at %s port %d; the link stays with the "
             "one at %s port %d until it is set up again.\n",
             named_shown, static_cast<int>(named_port), linked_shown,
             static_cast<int>(linked_port));
}

bool link_receive_survives(Link& link, RunMode& run_mode, int error) {
    PlatNetFailure kind = plat_net_failure_kind(error);
    if (kind == PLAT_NET_AGAIN) return true;
    if (kind != PLAT_NET_UNREACHABLE) return false;
    char server[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    int port = 0;
    linked_controller_shown(link, server, sizeof server, &port);
    char reason[256];
    size_t n = copy_text(reason, sizeof reason, plat_error_text(error));
    while (n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r')) reason[--n] = 0;
    char line[sizeof server + sizeof reason + 64];
    std::snprintf(line, sizeof line, "The controller at %s port %d cannot be reached (%s)", server,
                  port, reason);
    note_run_failure(run_mode, EXIT_LINK_FAILED, line);
    if (link.refusal_told) return true;
    link.refusal_told = true;
    con_line(COLOR_RED, "\n%s; still listening.\n", line);
    return true;
}

void note_controller_heard(Link& link) {
    link.refusal_told = false;
}
