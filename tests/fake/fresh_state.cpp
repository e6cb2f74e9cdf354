#include "fresh_state.h"

#include "app/hooks.h"
#include "core/term_state.h"
#include "fake_platform.h"
#include "keyboard/key_reader.h"

void fresh_state() {
    reset_term_state();
    fake::reset();
    init_key_input();
    install_app_hooks();
}
