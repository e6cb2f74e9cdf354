// What one test leaves in the records that a thread keeps for itself is gone
// for the next: a later test must not see an earlier one's link drop, script
// tables, half-typed line, pending progress lines or transfer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/script_runner.h"
#include "commands/script_tables.h"
#include "core/link.h"
#include "core/session.h"
#include "fake_platform.h"
#include "fresh_state.h"
#include "keyboard/key_codes.h"
#include "keyboard/key_thread.h"

namespace {

TEST(FreshState, EarlierTestLeavesNothingBehind) {
    fresh_state();
    {
        Session earlier;
        TypedLine typed;
        note_link_dropped(earlier.link);
        add_label(earlier, "again", 12);
        set_variable(earlier, "n", 5);
        request_script_stop();
        line_mode_key(earlier, typed, 'a');
    }

    fresh_state();
    Session session;
    TypedLine typed;
    EXPECT_FALSE(take_link_drop(session.link));
    EXPECT_EQ(find_label("again"), -1);
    EXPECT_EQ(decrement_variable("n"), 0);
    EXPECT_FALSE(script_stop_requested());
    line_mode_key(session, typed, KEY_ENTER);
    EXPECT_EQ(fake::sent(), std::vector<std::string>{"\r"}) << "no character typed before";
}

} // namespace
