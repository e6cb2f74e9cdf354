// A flood from the controller: 100,000 datagrams of varied sizes and every
// byte value, with logging on. Nothing is lost: the log holds every byte the
// simulator sent, in order, while the screen keeps up (the harness drains
// it), and afterwards the terminal still serves the link: a key typed then
// reaches the controller, and a datagram sent then reaches the screen.
#include <gtest/gtest.h>

#include "test_flood_session.h"

using namespace e2e;

namespace {

TEST(Flood, EveryByteReachesTheLogInOrder) {
    LinkedSession s;
    log_to_file(s);
    const std::string sent_file = sim_file(s, "flood.bin");
    size_t mark = s.terminal->mark();
    s.sim.command("flood 100000 1 200 7 " + sent_file);
    ASSERT_TRUE(s.sim.wait_event("flood done 100000 ", 60000ms)) << s.sim.events();
    size_t total = file_size(sent_file);
    ASSERT_GT(total, 100000u);
    // The log catches up with what was sent (a lost datagram never would).
    bool complete = eventually([&] { return file_size(log_path(s)) >= total; }, 30000ms);
    std::string sent = s.sim.saved("flood.bin");
    std::string logged = s.dir.read("log.txt");
    ASSERT_TRUE(complete) << first_difference(logged, sent);
    EXPECT_TRUE(logged == sent) << first_difference(logged, sent);

    // The screen has taken every byte too, and the terminal still serves.
    size_t after = s.terminal->mark();
    EXPECT_GE(after - mark, total);
    s.terminal->type("k");
    ASSERT_TRUE(s.sim.wait_received(2));
    EXPECT_EQ(s.sim.received()[1], "k");
    s.sim.command("send after-the-flood");
    EXPECT_TRUE(s.terminal->wait_for("after-the-flood", WAIT, after));
}

// Whether log is made of whole datagrams of the flood, in their order, each
// either logged whole or not at all (log mode went off and on meanwhile).
// Datagrams of 16 bytes or more make a chance match of a wrong one
// negligible.
bool whole_datagrams_in_order(const std::string& log, const std::string& sent,
                              const std::vector<size_t>& lengths, std::string* why) {
    size_t at = 0, offset = 0, runs = 0;
    bool in_run = false;
    for (size_t length : lengths) {
        bool here = at < log.size() && log.compare(at, length, sent, offset, length) == 0;
        if (here) {
            at += length;
            runs += !in_run;
        }
        in_run = here;
        offset += length;
    }
    *why = "matched " + std::to_string(at) + " of " + std::to_string(log.size()) +
           " logged bytes in " + std::to_string(runs) + " runs";
    return at == log.size();
}

TEST(Flood, LogSwitchedOffAndOnDuringAFloodHoldsWholeDatagrams) {
    LinkedSession s;
    log_to_file(s);
    const std::string sent_file = sim_file(s, "flood.bin"),
                      lengths_file = sim_file(s, "lengths.txt");
    s.sim.command("flood 60000 16 400 11 " + sent_file + " " + lengths_file);
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(100ms);
        size_t m = s.terminal->mark();
        s.terminal->type(keys::alt('c'));
        ASSERT_TRUE(s.terminal->wait_for("tavrelCmd:", WAIT, m));
        s.terminal->type("L0\r");
        ASSERT_TRUE(s.terminal->wait_for("Stop log mode.", WAIT, m));
        std::this_thread::sleep_for(50ms);
        m = s.terminal->mark();
        s.terminal->type(keys::alt('c'));
        ASSERT_TRUE(s.terminal->wait_for("tavrelCmd:", WAIT, m));
        s.terminal->type("L\r");
        ASSERT_TRUE(s.terminal->wait_for("Creat file(log.txt) success!", WAIT, m));
    }
    ASSERT_TRUE(s.sim.wait_event("flood done 60000 ", 60000ms)) << s.sim.events();
    // Log mode is on now: a last datagram after the flood marks the end.
    const std::string marker = "end-of-the-flood";
    s.sim.command("send " + marker);
    ASSERT_TRUE(eventually(
        [&] {
            std::string log = s.dir.read("log.txt");
            return log.size() >= marker.size() &&
                   log.compare(log.size() - marker.size(), marker.size(), marker) == 0;
        },
        30000ms));
    std::vector<size_t> lengths = read_numbers(lengths_file);
    ASSERT_EQ(lengths.size(), 60000u);
    std::string sent = s.sim.saved("flood.bin");
    std::string log = s.dir.read("log.txt"), why;
    log.resize(log.size() - marker.size());
    EXPECT_LT(log.size(), sent.size()) << "log mode was never off during the flood";
    EXPECT_TRUE(whole_datagrams_in_order(log, sent, lengths, &why)) << why;
}

} // namespace
