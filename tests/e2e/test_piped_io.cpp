// The terminal when its input or output is not a terminal: keys from a pipe
// are decoded by the same rules, input that ends leaves the program serving
// the link, output that is a pipe carries no escape sequences, and a closed
// output does not stop it.
#include <gtest/gtest.h>

#include "harness.h"

using namespace e2e;

namespace {

// The key Ctrl+B: a datagram of its own, typed after the others so that
// once it is in, everything typed before it is in too.
const std::string MARKER = "\x02";

// The marker has come in as a datagram after the first `after`.
bool marker_in(Sim& sim, size_t after) {
    return eventually([&] {
        auto all = sim.received();
        return all.size() > after && all.back() == MARKER;
    });
}

// Keys typed before the link is set up are lost ("send() failed"): type a
// probe until the controller has one, then a marker behind the late probes.
// Returns the datagrams seen so far.
size_t wait_link(PipedTerminal& t, Sim& sim) {
    for (int i = 0; i < 100 && sim.received().empty(); ++i) {
        t.type("\x01");
        sim.wait_received(1, 50ms);
    }
    EXPECT_TRUE(sim.wait_received(1));
    t.type(MARKER);
    EXPECT_TRUE(marker_in(sim, 0));
    return sim.received().size();
}

TEST(PipedIo, KeysFromAPipeAndPlainOutput) {
    TempDir dir;
    Sim sim({"--no-echo"});
    PipedTerminal t(sim.terminal_args(), dir.path(), false);
    size_t probes = wait_link(t, sim);
    t.type("a\x7f" + keys::f(3) + MARKER);
    ASSERT_TRUE(marker_in(sim, probes));
    auto got = sim.received();
    EXPECT_EQ(std::vector<std::string>(got.begin() + static_cast<long>(probes), got.end()),
              (std::vector<std::string>{"a", "\b", "run\r", MARKER}));
    sim.command("send AB\\x08C");
    // No colours, no title on a pipe; the text and the erasing stay.
    ASSERT_TRUE(t.wait_for("AB\b \bC"));
    EXPECT_EQ(t.output().find('\x1b'), std::string::npos);
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(PipedIo, EndedInputKeepsServingTheLink) {
    TempDir dir;
    Sim sim({"--no-echo"});
    // Piped keys end the program once the controller has been quiet for the
    // linger time; here it must outlast the test.
    PipedTerminal t(sim.terminal_args({"--linger", "60000"}), dir.path(), false);
    size_t probes = wait_link(t, sim);
    t.type("k\x1b"); // a lone Esc at the very end of the input is the Esc key at once
    t.close_input();
    ASSERT_TRUE(sim.wait_received(probes + 2));
    sim.command("send still-served");
    EXPECT_TRUE(t.wait_for("still-served"));
    EXPECT_TRUE(t.running());
    auto got = sim.received();
    EXPECT_EQ(std::vector<std::string>(got.begin() + static_cast<long>(probes), got.end()),
              (std::vector<std::string>{"k", "\x1b"}));
}

TEST(PipedIo, ClosedOutputDoesNotStopTheProgram) {
    TempDir dir;
    Sim sim({"--no-echo"});
    PipedTerminal t(sim.terminal_args(), dir.path(), true);
    size_t probes = wait_link(t, sim);
    for (int i = 0; i < 50; ++i) sim.command("size 1000");
    t.type("y" + MARKER);
    ASSERT_TRUE(marker_in(sim, probes));
    auto got = sim.received();
    EXPECT_EQ(std::vector<std::string>(got.begin() + static_cast<long>(probes), got.end()),
              (std::vector<std::string>{"y", MARKER}));
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

} // namespace
