// A flood from the controller: 100,000 datagrams of varied sizes and every
// byte value, with logging on. Nothing is lost: the log holds every byte the
// simulator sent, in order, while the screen keeps up (the harness drains
// it), and afterwards the terminal serves the link as before.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "harness.h"

using namespace e2e;

namespace {

size_t file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// The first place where two byte strings differ, for a readable failure.
std::string first_difference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(i);
}

// The terminal against the simulator, with logging switched on at the prompt.
struct LoggingSession {
    TempDir dir;
    Sim sim{{"--no-echo"}};
    Terminal term{sim.terminal_args(), dir.path()};

    LoggingSession() {
        EXPECT_TRUE(term.wait_for("[UDP]Connect to"));
        EXPECT_TRUE(term.wait_for("[Begin Key Thread...]"));
        term.type("\x01"); // the simulator learns the terminal's address
        EXPECT_TRUE(sim.wait_received(1));
        size_t m = term.mark();
        term.type(keys::alt('c'));
        EXPECT_TRUE(term.wait_for("tavrelCmd:", WAIT, m));
        term.type("L log.txt\r");
        EXPECT_TRUE(term.wait_for("Creat file(log.txt) success!", WAIT, m));
    }
    ~LoggingSession() {
        if (term.running()) {
            term.type(keys::alt('x'));
            term.wait_exit();
        }
    }
};

TEST(Flood, EveryByteReachesTheLogInOrder) {
    LoggingSession s;
    const std::string sent_file = s.sim.save_dir() + "/flood.bin";
    size_t mark = s.term.mark();
    s.sim.command("flood 100000 1 200 7 " + sent_file);
    ASSERT_TRUE(s.sim.wait_event("flood done 100000 ", 60000ms)) << s.sim.events();
    size_t total = file_size(sent_file);
    ASSERT_GT(total, 100000u);
    // The log catches up with what was sent (a lost datagram never would).
    bool complete = eventually([&] { return file_size(s.dir.file("log.txt")) >= total; }, 30000ms);
    std::string sent = s.sim.saved("flood.bin");
    std::string logged = s.dir.read("log.txt");
    ASSERT_TRUE(complete) << first_difference(logged, sent);
    EXPECT_TRUE(logged == sent) << first_difference(logged, sent);

    // The screen has taken every byte too, and the terminal still serves.
    size_t after = s.term.mark();
    EXPECT_GE(after - mark, total);
    s.term.type("k");
    ASSERT_TRUE(s.sim.wait_received(2));
    EXPECT_EQ(s.sim.received()[1], "k");
    s.sim.command("send after-the-flood");
    EXPECT_TRUE(s.term.wait_for("after-the-flood", WAIT, after));
}

} // namespace
