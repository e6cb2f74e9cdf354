// Download requests in the controller's order of events, one row per fault
// that put the wrong file on a controller, froze the keyboard or let a
// command out after the quit. The simulator holds or delays its answers
// where timing matters: --ready-delay (a controller that erases its flash
// before it asks for the file), --ready-text without a '!' (one that never
// asks), --lose-loads (one not up yet), --loaded-text (a '!' right after the
// last ACK), --delay-reply (a transfer under way while keys are typed).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "session.h"

using namespace e2e;

namespace {

using Datagrams = std::vector<std::string>;
constexpr size_t PACKET = 260;

std::string content(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
    return s;
}

// The names in the information packets, in the order sent.
std::vector<std::string> transfers(const Datagrams& all) {
    std::vector<std::string> out;
    for (auto& d : all)
        if (d.size() == PACKET && d[0] == 29 && d[1] == 0) out.push_back(d.c_str() + 2);
    return out;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

size_t count_of(const Datagrams& all, const std::string& d) {
    size_t n = 0;
    for (auto& x : all) n += x == d;
    return n;
}

void write_files(const TempDir& dir) {
    dir.write("tavrel.ini", "FPROG.BIN XA.BIN XB.BIN XC.BIN\n");
    dir.write("PROG.BIN", content(700, 1)); // information packet and three data packets
    dir.write("X.BIN", content(600, 2));
    dir.write("A.BIN", content(600, 3));
    dir.write("B.BIN", content(300, 4));
    dir.write("C.BIN", content(300, 5));
}

struct FaultCase {
    const char* name;
    std::vector<std::string> sim_args;
    std::function<void(LinkedSession&)> play; // drives the terminal and checks
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestOrder : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RequestOrder, Holds) {
    const FaultCase& c = GetParam();
    LinkedSession s(c.sim_args, {}, write_files);
    c.play(s);
}

using Clock = std::chrono::steady_clock;

// 1. A controller that never asks: F9 three times, then a load command that
// waits behind it. Esc withdraws the load at once; a second load is ended at
// once by Alt+X, which ends the program.
void load_wait_ends_at_once(LinkedSession& s) {
    for (int i = 0; i < 3; ++i) s.terminal->type(keys::f(9));
    ASSERT_TRUE(s.sim.wait_event("load LOAD"));
    size_t m = s.prompt("/loadr X.BIN");
    ASSERT_TRUE(s.terminal->wait_for("[Waiting: X.BIN goes once the controller has asked for the "
                                     "program file; F12 withdraws that request]",
                                     WAIT, m));
    m = s.terminal->mark();
    s.terminal->type("\x1b");
    ASSERT_TRUE(s.terminal->wait_for("[Not sent: X.BIN; withdrawn]", WAIT, m));
    m = s.prompt("/loadr X.BIN");
    ASSERT_TRUE(s.terminal->wait_for("[Waiting: X.BIN", WAIT, m));
    auto start = Clock::now();
    s.terminal->type(keys::alt('x'));
    EXPECT_EQ(s.terminal->wait_exit(WAIT), 0);
    EXPECT_LT(Clock::now() - start, 3000ms);
    std::string screen = s.terminal->screen_since(m);
    EXPECT_NE(screen.find("[Not sent: X.BIN; the program ended first]"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("[Not sent: the program file; the program ended first]"),
              std::string::npos)
        << screen;
    // The F9 pressed three times was one request (its command went out
    // again for each press that found it sent); the loads' LOADR never went.
    Datagrams all = s.sim.received();
    EXPECT_EQ(count_of(all, "LOADR\r"), 0u);
    EXPECT_GE(count_of(all, "LOAD\r"), 1u);
    EXPECT_LE(count_of(all, "LOAD\r"), 3u);
}

// 2. A controller that asks 12 s after the command: F10 waits for its '!'
// (no refusal at 10 s), and a load command given meanwhile is refused after
// its own bound, never sent: the '!' brings the program file that was asked
// for, and runr follows it.
void slow_controller_gets_the_file_asked_for(LinkedSession& s) {
    size_t first = s.sim.received().size();
    s.terminal->type(keys::f(10));
    ASSERT_TRUE(s.sim.wait_event("load LOADR"));
    size_t m = s.prompt("/load X.BIN");
    ASSERT_TRUE(
        s.terminal->wait_for("[CMD Error: no download request from the controller.]", 12000ms, m));
    ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700", 15000ms)) << s.sim.events();
    ASSERT_TRUE(s.sim.wait_event("run runr", WAIT)) << s.sim.events();
    Datagrams all = s.sent_from(first);
    EXPECT_EQ(transfers(all), std::vector<std::string>{"PROG.BIN"});
    EXPECT_EQ(count_of(all, "LOAD\r"), 0u);
    EXPECT_EQ(count_of(all, "LOADR\r"), 1u);
    EXPECT_EQ(s.terminal->screen().find("did not ask for it"), std::string::npos);
    EXPECT_EQ(s.sim.events().find("saved X.BIN"), std::string::npos) << s.sim.events();
}

// 3. The controller says "Download done!" right after the last ACK, and F9
// was pressed again during the transfer: that '!' answers nothing; the
// second LOAD goes out after it and the second transfer starts with the
// controller's answer to it.
void trigger_before_the_command_answers_nothing(LinkedSession& s) {
    size_t first = s.sim.received().size();
    size_t m = s.terminal->mark();
    s.terminal->type(keys::f(9));
    ASSERT_TRUE(s.sim.wait_event("fault delay packet 2 "));
    s.terminal->type(keys::f(9));
    ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700", 10000ms, 2)) << s.sim.events();
    ASSERT_TRUE(
        eventually([&] { return count_of(s.terminal->screen_since(m), "Transfer time is") == 2; }));
    std::string screen = s.terminal->screen_since(m);
    EXPECT_EQ(screen.find("failed"), std::string::npos) << screen;
    EXPECT_EQ(s.sim.events().find("aborted"), std::string::npos) << s.sim.events();
    size_t done = screen.find("Download done!");
    size_t second_ready = screen.find("Ready to receive", screen.find("Ready to receive") + 1);
    size_t second_transfer =
        screen.find("Load file:PROG.BIN", screen.find("Load file:PROG.BIN") + 1);
    ASSERT_NE(second_transfer, std::string::npos) << screen;
    EXPECT_LT(done, second_ready) << screen;
    EXPECT_LT(second_ready, second_transfer) << screen;
    EXPECT_EQ(transfers(s.sent_from(first)), (std::vector<std::string>{"PROG.BIN", "PROG.BIN"}));
}

// 4. F8 (a slow transfer), F10, Alt+E, Alt+X: F8's transfer ends, and then
// nothing more is asked for; the refusals say the program ended first.
void no_command_after_quit(LinkedSession& s) {
    size_t first = s.sim.received().size();
    size_t m = s.terminal->mark();
    s.terminal->type(keys::f(8));
    ASSERT_TRUE(s.sim.wait_event("fault delay packet 2 "));
    s.terminal->type(keys::f(10));
    s.terminal->type(keys::alt('e'));
    ASSERT_TRUE(s.terminal->wait_for("Input filename:", WAIT, m));
    s.terminal->type("X.BIN\r");
    s.terminal->type(keys::alt('x'));
    EXPECT_EQ(s.terminal->wait_exit(10000ms), 0);
    std::string screen = s.terminal->screen_since(m);
    EXPECT_NE(screen.find("[Not sent: the program file; the program ended first]"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("[Not sent: X.BIN; the program ended first]"), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("did not ask"), std::string::npos) << screen;
    auto all = s.sim.received();
    Datagrams after(all.begin() + static_cast<long>(first), all.end());
    EXPECT_EQ(count_of(after, "LOADR\r"), 0u);
    EXPECT_EQ(transfers(after), std::vector<std::string>{"PROG.BIN"});
}

// 6. A controller not up yet loses F8's LOAD. F10 asked meanwhile waits
// behind it and says so; F8 pressed again sends its LOAD again (one
// request): the program goes once and runs once, then F10's file goes.
void hot_key_again_resends(LinkedSession& s) {
    size_t first = s.sim.received().size();
    size_t m = s.terminal->mark();
    s.terminal->type(keys::f(8));
    ASSERT_TRUE(s.sim.wait_event("fault lost LOAD"));
    s.terminal->type(keys::f(10));
    ASSERT_TRUE(s.terminal->wait_for("[Waiting: the program file goes once the controller has "
                                     "asked for the program file; F12 withdraws that request]",
                                     WAIT, m));
    s.terminal->type(keys::f(8));
    ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700", WAIT)) << s.sim.events();
    ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700", 10000ms, 2)) << s.sim.events();
    ASSERT_TRUE(s.sim.wait_event("run runr", WAIT)) << s.sim.events();
    Datagrams all = s.sent_from(first);
    EXPECT_EQ(count_of(all, "LOAD\r"), 2u);
    EXPECT_EQ(count_of(all, "LOADR\r"), 1u);
    EXPECT_EQ(transfers(all), (std::vector<std::string>{"PROG.BIN", "PROG.BIN"}));
    EXPECT_EQ(count_of(s.sim.events(), "run PROG.BIN"), 1u) << s.sim.events();
    // F1 lists the key.
    m = s.terminal->mark();
    s.terminal->type(keys::f(1));
    EXPECT_TRUE(s.terminal->wait_for("F12          withdraw the download", WAIT, m));
}

// 7. Alt+F9 over A, B, C with F8 pressed during A: the series keeps its
// place, F8's program comes after it.
void series_keeps_its_place(LinkedSession& s) {
    size_t first = s.sim.received().size();
    s.terminal->type(keys::alt_f(9));
    ASSERT_TRUE(s.sim.wait_event("fault delay packet 2 "));
    s.terminal->type(keys::f(8));
    ASSERT_TRUE(s.sim.wait_event("run PROG.BIN", 20000ms)) << s.sim.events();
    EXPECT_EQ(transfers(s.sent_from(first)),
              (std::vector<std::string>{"A.BIN", "B.BIN", "C.BIN", "PROG.BIN"}));
}

// 8. Alt+X at Alt+E's "Input filename:" quits, as everywhere.
void alt_x_at_the_name_prompt(LinkedSession& s) {
    size_t m = s.terminal->mark();
    s.terminal->type(keys::alt('e'));
    ASSERT_TRUE(s.terminal->wait_for("Input filename:", WAIT, m));
    s.terminal->type(keys::alt('x'));
    EXPECT_EQ(s.terminal->wait_exit(WAIT), 0);
    EXPECT_EQ(s.terminal->screen_since(m).find("Not sent"), std::string::npos);
}

const std::vector<std::string> SLOW = {"--no-echo", "--hold-console", "3000", "--delay-reply",
                                       "2:1500"};

std::vector<std::string> slow_with(std::vector<std::string> more) {
    std::vector<std::string> args = SLOW;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RequestOrder,
    ::testing::Values(
        FaultCase{"LoadWaitEndsAtOnce",
                  {"--no-echo", "--ready-text", "\\r\\nbusy\\r\\n"},
                  load_wait_ends_at_once},
        FaultCase{"SlowControllerGetsTheFileAskedFor",
                  {"--no-echo", "--ready-delay", "12000"},
                  slow_controller_gets_the_file_asked_for},
        FaultCase{"TriggerBeforeTheCommandAnswersNothing",
                  slow_with({"--loaded-text", "\\r\\nDownload done!\\r\\n"}),
                  trigger_before_the_command_answers_nothing},
        FaultCase{"NoCommandAfterQuit", SLOW, no_command_after_quit},
        FaultCase{"HotKeyAgainResends", {"--no-echo", "--lose-loads", "1"}, hot_key_again_resends},
        FaultCase{"SeriesKeepsItsPlace", SLOW, series_keeps_its_place},
        FaultCase{"AltXAtTheNamePrompt", {"--no-echo"}, alt_x_at_the_name_prompt}),
    [](const ::testing::TestParamInfo<FaultCase>& param_info) {
        return std::string(param_info.param.name);
    });

// 5. /quit then /load in a --run script: the load is refused in words at
// once, nothing is sent, and the exit code says so, the same every time.
// With --answer-wait an F9 from a pipe that the controller never answers is
// refused after that bound, counted from the asking, with exit code 3.
TEST(RequestOrderUnattended, QuitThenLoadAndTheBound) {
    // The output is read to its end before it is looked at: the last lines
    // are written just before the exit.
    PipedStreams to_the_end;
    to_the_end.read_to_end = true;
    for (int run = 0; run < 3; ++run) {
        TempDir dir;
        write_files(dir);
        dir.write("deploy.F4", "/quit\r\n/load X.BIN\r\n/sendcmd AFTER\r\n");
        Sim sim({"--no-echo"});
        PipedTerminal t(sim.terminal_args({"--run", "deploy.F4"}), dir.path(), to_the_end);
        EXPECT_EQ(t.wait_exit(10000ms), 3) << t.output();
        EXPECT_NE(t.output().find("[Not sent: X.BIN; the program ended first]"), std::string::npos)
            << t.output();
        for (auto& d : sim.received()) EXPECT_NE(d, "LOAD\r") << run;
    }
    TempDir dir;
    write_files(dir);
    Sim sim({"--no-echo", "--ready-text", "\\r\\nbusy\\r\\n"});
    PipedTerminal t(sim.terminal_args({"--answer-wait", "500", "--linger", "100"}), dir.path(),
                    to_the_end);
    auto start = Clock::now();
    t.type(keys::f(9));
    EXPECT_TRUE(sim.wait_event("load LOAD"));
    t.close_input();
    EXPECT_EQ(t.wait_exit(10000ms), 3) << t.output();
    EXPECT_LT(Clock::now() - start, 5000ms);
    EXPECT_NE(t.output().find("[Not sent: the program file; the controller did not ask for it]"),
              std::string::npos)
        << t.output();
}

} // namespace
