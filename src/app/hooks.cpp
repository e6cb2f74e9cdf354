/*
 * Fills the core and key-thread hook tables with application handlers, so those lower layers call
 * upward through function pointers without including the application's headers.
 */
#include "app/hooks.h"

#include "app/hot_keys.h"
#include "app/unattended_session.h"
#include "core/hooks.h"
#include "download/sequencing.h"
#include "keyboard/key_thread.h"

void install_app_hooks() {
    core_hooks.serve_request = serve_download_request;
    key_thread_hooks.hot_key = handle_hot_key;
    key_thread_hooks.run_script = run_script_session;
    key_thread_hooks.input_ended = linger_then_quit;
}
