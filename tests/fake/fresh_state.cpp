/*
 * Puts shared state back to start: command limits, the fake, the key reader, the app hooks, the
 * script tables and the script stop.
 */
#include "fresh_state.h"

#include "app/hooks.h"
#include "commands/command_limits.h"
#include "commands/script_runner.h"
#include "commands/script_tables.h"
#include "fake_platform.h"
#include "keyboard/key_reader.h"

void fresh_state() {
    reset_command_limits();
    fake::reset();
    init_key_input();
    install_app_hooks();
    clear_script_tables();
    clear_script_stop();
}
