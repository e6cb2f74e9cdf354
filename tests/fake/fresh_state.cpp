#include "fresh_state.h"

#include <optional>

#include "app/hooks.h"
#include "commands/command_limits.h"
#include "commands/script_runner.h"
#include "commands/script_tables.h"
#include "core/link.h"
#include "core/term_state.h"
#include "core/unattended.h"
#include "fake_platform.h"
#include "keyboard/key_reader.h"
#include "keyboard/key_thread.h"

namespace {

// The link the sends and a transfer's receives go through, made anew for each
// test (a drop noted by an earlier test is forgotten with it).
std::optional<Link> test_link;

} // namespace

void fresh_state() {
    reset_term_state();
    reset_run_mode();
    reset_command_limits();
    fake::reset();
    init_key_input();
    install_app_hooks();
    clear_script_tables();
    clear_script_stop();
    clear_typed_line();
    test_link.emplace();
    attach_link(&*test_link);
}
