#include "fresh_state.h"

#include "app/hooks.h"
#include "download/progress.h"
#include "download/transfer_result.h"
#include "fake_platform.h"
#include "keyboard/key_reader.h"

void fresh_state() {
    fake::reset();
    init_key_input();
    install_app_hooks();
    begin_transfer_result(""); // no transfer has ended
    progress_start();          // no block lines pending
}
