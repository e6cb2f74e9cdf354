// A new session is the state at start: nothing an earlier session (an
// earlier test) did shows in it: no link drop, no half-typed line, no script
// tables, stop or changed bounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "core/link.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "keyboard/key_codes.h"
#include "keyboard/key_thread.h"

namespace {

TEST(FreshSession, EarlierSessionLeavesNothingBehind) {
    fresh_process();
    {
        Session earlier;
        TypedLine typed;
        note_link_dropped(earlier.link);
        line_mode_key(earlier.link, earlier.run_state, typed, 'a');
    }

    fresh_process();
    Session session;
    TypedLine typed;
    EXPECT_FALSE(take_link_drop(session.link));
    line_mode_key(session.link, session.run_state, typed, KEY_ENTER);
    EXPECT_EQ(fake::sent(), std::vector<std::string>{"\r"}) << "no character typed before";
}

// The running script's state and the command limits belong to the session:
// a new one starts with empty tables, no stop asked and the program's bounds.
TEST(FreshSession, NewSessionHasNoScriptStateAndTheProgramsBounds) {
    auto session = std::make_unique<Session>();
    EXPECT_EQ(session->script_state.script_labels.count, 0);
    EXPECT_EQ(session->script_state.script_variables.count, 0);
    EXPECT_FALSE(session->script_state.script_stop_requested);
    EXPECT_EQ(session->command_limits.load_request_wait_ms, 10000);
    EXPECT_EQ(session->command_limits.script_line_limit, 0);
}

} // namespace
