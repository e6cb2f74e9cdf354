// Fatal signals in the middle of a flood with logging on: the terminal's
// mode is put back, the process ends by the signal, and the log holds
// exactly the first datagrams of the flood, each whole: no datagram is cut
// by the signal.
#include <gtest/gtest.h>

#include <csignal>
#include <termios.h>

#include "test_flood_session.h"

using namespace e2e;

namespace {

struct SignalCase {
    const char* name;
    int sig;
    bool typed; // Ctrl+C typed at the keyboard rather than sent with kill
};

// Test names and messages show the case by its name.
void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class SignalDuringFlood : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringFlood, LogHoldsWholeDatagramsFromTheStart) {
    const SignalCase& c = GetParam();
    LinkedSession s;
    log_to_file(s);
    ASSERT_TRUE(eventually([&] { return (s.terminal->local_flags() & ICANON) == 0; }));
    const std::string sent_file = sim_file(s, "flood.bin"),
                      lengths_file = sim_file(s, "lengths.txt");
    s.sim.command("flood 30000 1 1200 " + std::to_string(c.sig) + " " + sent_file + " " +
                  lengths_file);
    ASSERT_TRUE(eventually([&] { return file_size(log_path(s)) >= 300000; }, 30000ms));
    if (c.typed)
        s.terminal->type("\x03");
    else
        s.terminal->signal(c.sig);
    EXPECT_EQ(s.terminal->wait_exit(), -c.sig);
    EXPECT_NE(s.terminal->local_flags() & ICANON, 0u);
    EXPECT_NE(s.terminal->local_flags() & ECHO, 0u);

    // The flood goes on into the void and then writes its record.
    ASSERT_TRUE(s.sim.wait_event("flood done", 60000ms)) << s.sim.events();
    std::vector<size_t> lengths = read_numbers(lengths_file);
    std::string sent = s.sim.saved("flood.bin");
    std::string log = s.dir.read("log.txt");
    ASSERT_GE(log.size(), 300000u);
    ASSERT_LT(log.size(), sent.size()) << "the flood ended before the signal";
    EXPECT_EQ(log, sent.substr(0, log.size())) << first_difference(log, sent);
    size_t whole = 0, datagrams = 0;
    while (datagrams < lengths.size() && whole + lengths[datagrams] <= log.size())
        whole += lengths[datagrams++];
    EXPECT_EQ(log.size(), whole) << "the log ends " << log.size() - whole << " bytes into datagram "
                                 << datagrams << " of " << lengths[datagrams] << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringFlood,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, false},
                                           SignalCase{"SIGTERM", SIGTERM, false},
                                           SignalCase{"SIGHUP", SIGHUP, false},
                                           SignalCase{"CtrlC", SIGINT, true}),
                         [](const ::testing::TestParamInfo<SignalCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

// Ctrl+Z and Ctrl+\ are characters for the controller, not signals: the
// program neither stops nor dies with the terminal left raw.
TEST(Signals, CtrlZAndCtrlBackslashReachTheController) {
    TempDir dir;
    Sim sim({"--no-echo"});
    Terminal t(sim.terminal_args(), dir.path());
    ASSERT_TRUE(t.wait_for("[UDP]Connect to"));
    ASSERT_TRUE(t.wait_for("[Begin Key Thread...]"));
    ASSERT_TRUE(t.wait_for("Talking to the controller at")); // the link is up
    t.type("\x01");
    ASSERT_TRUE(sim.wait_received(1));
    t.type("\x1a");
    t.type("\x1c");
    ASSERT_TRUE(sim.wait_received(3));
    auto got = sim.received();
    EXPECT_EQ(got[1], "\x1a");
    EXPECT_EQ(got[2], "\x1c");
    EXPECT_TRUE(t.running());
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

} // namespace
