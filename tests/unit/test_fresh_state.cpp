// What one test leaves in the records that a thread keeps for itself is gone
// for the next: a later test must not see an earlier one's link drop,
// half-typed line, pending progress lines or transfer; a new session has no
// script tables or stop of before.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/link.h"
#include "core/session.h"
#include "download/progress.h"
#include "download/transfer_result.h"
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
        begin_transfer_result("P.BIN");
        transfer_result.end = TransferEnd::naks;
        line_mode_key(earlier, typed, 'a');
        progress_start();
        progress_block(1);
        progress_block(2); // within the interval: pending
    }

    fresh_state();
    Session session;
    TypedLine typed;
    EXPECT_FALSE(take_link_drop(session.link));
    EXPECT_EQ(transfer_result.end, TransferEnd::none);
    EXPECT_STREQ(transfer_result.file, "");
    progress_flush();
    EXPECT_EQ(fake::output(), "") << "no block line left from before";
    line_mode_key(session, typed, KEY_ENTER);
    EXPECT_EQ(fake::sent(), std::vector<std::string>{"\r"}) << "no character typed before";
}

// The running script's state and the command limits belong to the session:
// a new one starts with empty tables, no stop asked and the program's bounds.
TEST(FreshState, NewSessionHasNoScriptStateAndTheProgramsBounds) {
    auto session = std::make_unique<Session>();
    EXPECT_EQ(session->script_state.script_labels.count, 0);
    EXPECT_EQ(session->script_state.script_variables.count, 0);
    EXPECT_FALSE(session->script_state.script_stop_requested);
    EXPECT_EQ(session->command_limits.load_request_wait_ms, 10000);
    EXPECT_EQ(session->command_limits.script_line_limit, 0);
}

} // namespace
