// The terminal when its input or output is not a terminal: keys from a pipe
// are decoded by the same rules, input that ends leaves the program serving
// the link, output that is a pipe carries no escape sequences, and a closed
// output does not stop it.
#include <gtest/gtest.h>

#include "harness.h"

using namespace e2e;

namespace {

TEST(IoEdges, KeysFromAPipeAndPlainOutput) {
    TempDir dir;
    Sim sim({"--no-echo"});
    PipedTerminal t(sim.terminal_args(), dir.path(), false);
    ASSERT_TRUE(t.wait_for("[Begin Key Thread...]"));
    t.type("a\x7f" + keys::f(3));
    ASSERT_TRUE(sim.wait_received(3));
    EXPECT_EQ(sim.received(), (std::vector<std::string>{"a", "\b", "run\r"}));
    sim.command("send AB\\x08C");
    // No colours, no title on a pipe; the text and the erasing stay.
    ASSERT_TRUE(t.wait_for("AB\b \bC"));
    EXPECT_EQ(t.output().find('\x1b'), std::string::npos);
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(IoEdges, EndedInputKeepsServingTheLink) {
    TempDir dir;
    Sim sim({"--no-echo"});
    PipedTerminal t(sim.terminal_args(), dir.path(), false);
    ASSERT_TRUE(t.wait_for("[Begin Key Thread...]"));
    t.type("k\x1b"); // a lone Esc at the very end of the input is the Esc key at once
    t.close_input();
    ASSERT_TRUE(sim.wait_received(2));
    sim.command("send still-served");
    EXPECT_TRUE(t.wait_for("still-served"));
    EXPECT_TRUE(t.running());
    EXPECT_EQ(sim.received(), (std::vector<std::string>{"k", "\x1b"}));
}

TEST(IoEdges, ClosedOutputDoesNotStopTheProgram) {
    TempDir dir;
    Sim sim({"--no-echo"});
    PipedTerminal t(sim.terminal_args(), dir.path(), true);
    t.type("x");
    ASSERT_TRUE(sim.wait_received(1));
    for (int i = 0; i < 50; ++i) sim.command("size 1000");
    t.type("y");
    ASSERT_TRUE(sim.wait_received(2));
    EXPECT_EQ(sim.received()[1], "y");
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

} // namespace
