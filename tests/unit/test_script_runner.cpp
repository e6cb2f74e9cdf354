// The script runner over small script files: lines and their limit, labels,
// jumps, counters, variables, nesting and the stop by Esc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/session.h"
#include "commands/script_runner.h"
#include "commands/script_tables.h"
#include "commands/slash_commands.h"
#include "commands/tokenizer.h"
#include "core/shared_records.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "keyboard/key_reader.h"
#include "scratch_dir.h"
#include "session_calls.h"
#include "token_count.h"

namespace {

using Datagrams = std::vector<std::string>;

// Each test has a fresh process state and a scratch directory. The session persists across runs
// within a test, and its script tables are what the checks read.
class ScriptRunner : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_process();
        scratch_.emplace();
    }
    void TearDown() override { scratch_.reset(); }
    static void write(const std::string& name, const std::string& bytes) {
        // Binary mode writes CR and LF exactly as given, so the runner's own line-end handling is
        // what gets tested.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    // As the "run" command does it.
    void run(const std::string& name) {
        std::string text = "/run " + name;
        TokenLine line;
        // These are the same two words the /run command would hand over. run_slash_command handles
        // each script line.
        ASSERT_EQ(token_count(line, text.c_str()), 2);
        run_script(session, line.tokens(), run_slash_command);
    }
    void run_text(const std::string& script) {
        // Every inline script reuses the file s.F4, overwritten on each call.
        write("s.F4", script);
        run("s.F4");
    }
    int32_t value(const char* name) const {
        const ScriptVariables& variables = session.script_state.script_variables;
        // A linear search of the variable table. A missing name fails the test and yields 0.
        for (int i = 0; i < variables.count; ++i)
            if (std::string(variables.entries[i].name) == name) return variables.entries[i].value;
        ADD_FAILURE() << name << " not stored";
        return 0;
    }
    bool stop_requested() const { return session.script_state.script_stop_requested; }
    const ScriptState& tables() const { return session.script_state; }

    Session session;

  private:
    std::optional<ScratchDir> scratch_;
};

// //G:top,n decrements n and jumps while the result is not zero. With n=3 that is 3→2 jump, 2→1
// jump, 1→0 stop, so three x. A jump to a label not yet read does not move. A trailing blank makes
// a label a different name. //IL adds one and jumps while the value is at most the limit, so [i=1]
// through [i=6] print.
TEST_F(ScriptRunner, SendsAndOutputOfSmallScripts) {
    const struct {
        const char* what;
        std::string script;
        Datagrams sent;
        std::string output;
    } table[] = {
        {"empty file", "", {}, ""},
        {"blank lines", "\n\r\n\r\r\n\n", {}, ""},
        {"commands, LF", "/senddata a\n/sendcmd b\n", {"a", "b", "\r"}, ""},
        {"commands, CRLF, no end", "/senddata a\r\n/senddata b", {"a", "b"}, ""},
        {"ignored lines",
         " /senddata no\nplain\n//comment\n//l:x\n//g:x\n/\n//X:y\n/senddata yes\n",
         {"yes"},
         ""},
        {"counted loop of three",
         "//I:n=3\n//L:top\n/senddata x\n//G:top,n\n/senddata end\n",
         {"x", "x", "x", "end"},
         ""},
        {"counted loop, CRLF",
         "//I:n=3\r\n//L:top\r\n/senddata x\r\n//G:top,n\r\n",
         {"x", "x", "x"},
         ""},
        {"counted loop ending the file without a line end",
         "//I:n=3\n//L:top\n/senddata x\n//G:top,n",
         {"x", "x", "x"},
         ""},
        {"counter of a missing variable does not jump",
         "//L:top\n/senddata x\n//G:top,none\n",
         {"x"},
         ""},
        {"label defined twice keeps its first place",
         "//I:n=2\n//L:top\n/senddata A\n//L:top\n/senddata B\n//G:top,n\n",
         {"A", "B", "A", "B"},
         ""},
        {"jump to a label not yet read",
         "//G:end\n/senddata 1\n//L:end\n/senddata 2\n",
         {"1", "2"},
         ""},
        {"label name with a trailing blank",
         "//I:n=2\n//L:loop \n/senddata x\n//G:loop,n\n",
         {"x"},
         ""},
        {"counted loop with //IL",
         "//I:i=1\n//L:top\n//P:i\n//IL:top,i,5\n//P:i\n",
         {},
         "[i=1]\n[i=2]\n[i=3]\n[i=4]\n[i=5]\n[i=6]\n"},
        {"variables",
         "//I:x=abc\n//P:x\n//I:x=-7\n//P:x\n//I:x= +5z\n//P:x\n//P:y\n//I:noequals\n",
         {},
         "[x=0]\n[x=-7]\n[x=5]\n[variable y IS NOT DEFINED]\n"},
        {"quit goes on with the next lines", "/quit\n/senddata after\n", {"after"}, ""},
    };
    // One session runs every row, with sent and output cleared per row. The variable row shows
    // "abc" reading as 0, " +5z" as 5, and //I without '=' doing nothing.
    for (const auto& row : table) {
        fake::clear_sent();
        fake::clear_output();
        run_text(row.script);
        EXPECT_EQ(fake::sent(), row.sent) << row.what;
        EXPECT_EQ(fake::output(), row.output) << row.what;
    }
}

TEST_F(ScriptRunner, CountedLoopLeavesItsCounterAtZero) {
    run_text("//I:n=3\n//L:top\n/senddata x\n//G:top,n\n");
    // n ends at 0 after the third decrement. i ends at 6, the first value over the limit, which is
    // what stops the jumping.
    EXPECT_EQ(value("n"), 0);
    run_text("//I:i=1\n//L:top\n//IL:top,i,5\n");
    EXPECT_EQ(value("i"), 6);
}

TEST_F(ScriptRunner, LineOf150CharactersIsTwoLines) {
    std::string first = "/senddata " + std::string(90, 'a');
    std::string second = "/senddata " + std::string(40, 'b');
    // first is exactly 100 characters ("/senddata " plus 90), so the runner takes it as one line
    // and the 50 characters of second as the next.
    ASSERT_EQ((first + second).size(), 150u);
    // The label after the long line must land on the line after it, so the
    // offsets count every byte of both pieces.
    run_text("//I:n=2\n" + first + second + "\n//L:top\n/senddata c\n//G:top,n\n");
    // With n=2: c, decrement to 1 and jump, c, decrement to 0 and stop.
    EXPECT_EQ(fake::sent(), (Datagrams{std::string(90, 'a'), std::string(40, 'b'), "c", "c"}));
}

TEST_F(ScriptRunner, LoopBodyWithACutLineRunsBothPiecesEachPass) {
    std::string cut = "/senddata " + std::string(90, 'p'); // 100 characters, then the rest
    run_text("//I:n=2\n//L:top\n" + cut + "/senddata q\n//G:top,n\n");
    // Both pieces lie inside the loop, so each pass sends the p line and then q.
    EXPECT_EQ(fake::sent(), (Datagrams{std::string(90, 'p'), "q", std::string(90, 'p'), "q"}));
}

TEST_F(ScriptRunner, CounterStartingAtZeroGoesNegativeAndKeepsJumping) {
    // Each pass sends x and then a 1 ms pause takes one key; the fifth key,
    // Esc, stops the script, so the endless loop is cut after five passes.
    fake::push_keys("abcd\x1b");
    run_text("//I:n=0\n//L:top\n/senddata x\n/pause 1\n//G:top,n\n/senddata never\n");
    EXPECT_EQ(fake::sent(), (Datagrams{"x", "x", "x", "x", "x"}));
    // Four passes each reached //G and decremented from 0 down to -4. The fifth pause took Esc
    // before //G was reached.
    EXPECT_EQ(value("n"), -4);
    EXPECT_TRUE(stop_requested());
}

TEST_F(ScriptRunner, MissingScriptPrintsInRedOnGreyAndKeepsTheTables) {
    run_text("//I:n=7\n//L:top\n/run missing.F4\n//P:n\n");
    // A script that cannot be opened leaves the tables as they were, so n is still 7 and top is
    // still stored.
    EXPECT_EQ(fake::output(), "{74}\nCan not open the file : missing.F4\n{07}[n=7]\n");
    EXPECT_EQ(tables().script_labels.count, 1);
}

TEST_F(ScriptRunner, DefaultScriptIsTavrelF4) {
    // The caller's one word stays its own: the name is not written into it.
    const char* const words[] = {"/run"};
    // A lone /run falls back to tavrel.F4. The words are const, so the name is never written into
    // them.
    run_script(session, Tokens{words, 1}, run_slash_command);
    EXPECT_EQ(fake::output(), "{74}\nCan not open the file : tavrel.F4\n{07}");

    write("tavrel.F4", "/senddata default\n");
    fake::clear_output();
    run_script(session, Tokens{words, 1}, run_slash_command);
    EXPECT_EQ(fake::sent(), Datagrams{"default"});
    EXPECT_EQ(fake::output(), "");
}

TEST_F(ScriptRunner, NestedScriptsShareTheTables) {
    write("inner.F4", "/senddata i\n//I:w=2\n");
    run_text("//I:v=1\n/senddata o1\n/run inner.F4\n/senddata o2\n//P:v\n//P:w\n");
    EXPECT_EQ(fake::sent(), (Datagrams{"o1", "i", "o2"}));
    // Opening inner.F4 cleared the shared tables. So v is gone after inner.F4 returns, while w,
    // set inside it, survives.
    EXPECT_EQ(fake::output(), "[variable v IS NOT DEFINED]\n[w=2]\n");
}

TEST_F(ScriptRunner, EscInAnInnerTimedPauseEndsEveryLevel) {
    write("inner.F4", "/senddata i1\n/pause 20000\n/senddata i2\n");
    fake::push_keys("\x1b");
    run_text("/senddata o1\n/run inner.F4\n/senddata o2\n");
    // Esc during the inner 20-second pause ends both scripts, so neither i2 nor o2 is sent.
    EXPECT_EQ(fake::sent(), (Datagrams{"o1", "i1"}));
    EXPECT_TRUE(stop_requested());
}

TEST_F(ScriptRunner, ScriptThatRunsOrLoadsItselfIsRefused) {
    write("self.F4", "/senddata a\n/run self.F4\n/load self.F4\n/senddata b\n");
    run("self.F4");
    // Both the nested /run and the /load of the running file are refused, each with its own
    // message, and the script goes on to send b.
    EXPECT_EQ(fake::sent(), (Datagrams{"a", "b"}));
    EXPECT_EQ(fake::output(), "{74}\nCan not open the file : self.F4\n{07}"
                              "[Can not find the file:self.F4]\n");
}

TEST_F(ScriptRunner, NamesOver19CharactersAreRefused) {
    std::string name19(19, 'a'), name20(20, 'b');
    run_text("//I:" + name19 + "=1\n//P:" + name19 + "\n//I:" + name20 + "=2\n//P:" + name20 +
             "\n//L:" + name20 + "\n//G:" + name20 + "\n");
    // The 20-character name is refused by //I and //L with an error. //P reports it undefined, and
    // //G prints nothing.
    EXPECT_EQ(fake::output(), "[" + name19 + "=1]\n" +
                                  "[CMD Error: variable name over 19 characters:" + name20 + "]\n" +
                                  "[variable " + name20 + " IS NOT DEFINED]\n" +
                                  "[CMD Error: label name over 19 characters:" + name20 + "]\n");
    EXPECT_EQ(tables().script_variables.count, 1);
    EXPECT_EQ(tables().script_labels.count, 0);
}

TEST_F(ScriptRunner, TablesHoldTenEntries) {
    std::string script;
    for (int i = 0; i < 11; ++i) {
        script += "//I:v" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        script += "//L:l" + std::to_string(i) + "\n";
    }
    // v10 and l10 are dropped silently once ten entries exist, yet an existing variable such as v9
    // can still be set.
    script += "//I:v9=99\n//P:v9\n//P:v10\n";
    run_text(script);
    EXPECT_EQ(tables().script_variables.count, 10);
    EXPECT_EQ(tables().script_labels.count, 10);
    EXPECT_EQ(fake::output(), "[v9=99]\n[variable v10 IS NOT DEFINED]\n");
}

TEST_F(ScriptRunner, LineOfMoreThanTwentyWordsIsRefused) {
    // "/senddata" plus twenty numbers is twenty-one words, so the whole line is skipped and the
    // next one runs.
    run_text("/senddata 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n/senddata ok\n");
    EXPECT_EQ(fake::sent(), Datagrams{"ok"});
    EXPECT_EQ(fake::output(), "[CMD Error: more than 20 words in a line.]\n");
}

TEST_F(ScriptRunner, CountedLoopWithoutLimitAlwaysJumps) {
    // //IL with one comma jumps without counting; a pause key stops it.
    fake::push_keys("ab\x1b");
    run_text("//I:i=1\n//L:top\n/senddata x\n/pause 1\n//IL:top,i\n");
    // Three passes end on the Esc taken by the third pause. //IL without a limit never changes i.
    EXPECT_EQ(fake::sent(), (Datagrams{"x", "x", "x"}));
    EXPECT_EQ(value("i"), 1);
}

} // namespace
