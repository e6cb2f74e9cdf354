// Line mode end to end, the edits inside a line: Backspace in the middle of
// a line, a partly typed line kept across Alt+L off and on, and hot keys
// while a line is being typed. Each row types its keys at once (the key
// thread takes them in order) and compares what the controller received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session.h"

using namespace e2e;

namespace {

using Datagrams = std::vector<std::string>;

const std::string GREEN = "\x1b[0;97;42m"; // the colour of typing in line mode
const std::string BG_OFF = "\x1b[49m";     // no background behind a line end

struct LineCase {
    const char* what;
    std::string keys;  // typed in line mode
    Datagrams sent;    // what the controller receives
    std::string shown; // on the screen, from the first key on
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.what;
}

class LineModeEdits : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineModeEdits, ControllerGetsTheEditedLine) {
    const LineCase& c = GetParam();
    LinkedSession s;
    size_t m = s.terminal->mark();
    s.terminal->type(keys::alt('l'));
    ASSERT_TRUE(s.terminal->wait_for("Set to Line Mode\r\n\r", WAIT, m));
    size_t first = s.sim.received().size();
    m = s.terminal->mark();
    s.terminal->type(c.keys);
    // Back to normal mode, so that the marker key goes out at once.
    s.terminal->type(keys::alt('l'));
    EXPECT_EQ(s.sent_from(first), c.sent);
    EXPECT_TRUE(s.terminal->wait_for(c.shown, WAIT, m)) << s.terminal->screen_since(m);
}

INSTANTIATE_TEST_SUITE_P(
    LineMode, LineModeEdits,
    ::testing::Values(LineCase{"BackspaceInsideALine",
                               "abd\x7f"
                               "c\r",
                               {"abc\r"},
                               GREEN + "a" + GREEN + "b" + GREEN + "d" + GREEN + "\b \b" + GREEN +
                                   "c" + GREEN + BG_OFF + "\r\n\r"},
                      // Switched off and on again, the line is still there; a key typed in
                      // normal mode meanwhile goes out on its own.
                      LineCase{"PartLineSurvivesAltLOffAndOn",
                               "ab" + keys::alt('l') + "z" + keys::alt('l') + "c\r",
                               {"z", "abc\r"},
                               GREEN + "a" + GREEN + "b" +
                                   "\x1b[0;32mBack to normal mode.\r\n\r\x1b[0m" +
                                   "\x1b[0;32mSet to Line Mode\r\n\r\x1b[0m" + GREEN + "c" + GREEN +
                                   BG_OFF + "\r\n\r"},
                      // F3 and a command at the prompt act while the line waits, and the
                      // line goes on growing afterwards. (The controller's answers to
                      // "run" and "X" may come between the "c" and the line's end, so
                      // the screen is checked up to the "c"; the wire has the rest.)
                      LineCase{"HotKeysWhileALineIsTyped",
                               "ab" + keys::f(3) + keys::alt('c') + "/sendcmd X\r" + "c\r",
                               {"run\r", "X", "\r", "abc\r"},
                               GREEN + "c"}),
    [](const ::testing::TestParamInfo<LineCase>& param_info) {
        return std::string(param_info.param.what);
    });

} // namespace
