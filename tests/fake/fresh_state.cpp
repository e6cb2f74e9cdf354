#include "fresh_state.h"

#include "app/hooks.h"
#include "commands/command_limits.h"
#include "core/link.h"
#include "core/term_state.h"
#include "core/unattended.h"
#include "fake_platform.h"
#include "keyboard/key_reader.h"

void fresh_state() {
    reset_term_state();
    reset_run_mode();
    reset_command_limits();
    fake::reset();
    init_key_input();
    install_app_hooks();
    take_link_drop(); // a drop noted by an earlier test is forgotten
}
