/*
 * Reads the controller address the settings name and compares it with the link's controller.
 * named_controller copies the server text and port under the settings' text_lock so both come from
 * the same state, then terminates the copy. controller_shown and the mismatch line both start from
 * that copy, and both pass the server through visible_line before it is shown.
 */
#include "settings/settings_controller.h"

#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/link_refused.h"
#include "core/visible_text.h"
#include "settings/settings_state.h"

ControllerAddress named_controller(SettingsState& settings_state) {
    ControllerAddress named;
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::memcpy(named.server, settings_state.values.server_text, sizeof named.server);
        named.port = settings_state.values.server_port;
    }
    // The terminator is forced here because the copied bytes may fill the whole field without one,
    // and the strcmp against the linked server needs it.
    named.server[sizeof named.server - 1] = 0;
    return named;
}

void controller_shown(SettingsState& settings_state, char* server, size_t capacity, int* port) {
    ControllerAddress named = named_controller(settings_state);
    *port = static_cast<int>(named.port);
    visible_line(named.server, server, capacity);
}

void tell_if_settings_name_another_controller(SettingsState& settings_state, Link& link) {
    ControllerAddress linked = linked_controller(link);
    ControllerAddress named = named_controller(settings_state);
    if (linked.server[0] == 0) return; // no link set up yet: it will take these
    if (std::strcmp(linked.server, named.server) == 0 && linked.port == named.port) return;
    // Sized as VISIBLE_GROWTH bytes for each byte of the server field plus one, and visible_line
    // is given that size as its capacity.
    char linked_shown[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    char named_shown[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    visible_line(linked.server, linked_shown, sizeof linked_shown);
    visible_line(named.server, named_shown, sizeof named_shown);
    con_line(COLOR_GREEN,
             "The settings here name the controller at %s port %d; the link stays with the "
             "one at %s port %d until it is set up again.\n",
             named_shown, static_cast<int>(named.port), linked_shown,
             static_cast<int>(linked.port));
}
