/*
 * Ties a controller simulator to a terminal started in a scratch directory, and gives tests
 * helpers to drive it. The constructor writes any settings file and runs `prepare` before the
 * terminal starts, so the program reads them at launch. It then waits for the connect line, and
 * then either for the keyboard to be ready or for a Ctrl+A probe to reach the simulator. Screen
 * checks take a mark first, so they only match text printed afterwards. Datagram checks slice the
 * simulator's received list by index.
 */
#include "session.h"

#include <gtest/gtest.h>

#include "waits.h"

namespace e2e {

namespace {
// packets_from treats a datagram as a download packet by this length alone.
constexpr size_t PACKET = 260;
}

LinkedSession::LinkedSession(const SessionSetup& setup) : sim(setup.sim_args) {
    if (!setup.ini.empty())
        dir.write("tavrel.ini",
                  (setup.ini_names_sim ? "P" + std::to_string(sim.port()) + " S127.0.0.1\n" : "") +
                      setup.ini);
    if (setup.prepare) setup.prepare(dir);
    terminal = std::make_unique<Terminal>(sim.terminal_args(setup.args), dir.path());
    EXPECT_TRUE(terminal->wait_for("[UDP]Connect to 127.0.0.1:" + std::to_string(sim.port())));
    if (!setup.probe) {
        EXPECT_TRUE(wait_keys_ready(*terminal));
        return;
    }
    // The simulator answers whoever sent to it last.
    terminal->type("\x01");
    // Once one datagram is in, the Ctrl+A is datagram 0 and the simulator knows where to answer.
    EXPECT_TRUE(sim.wait_received(1));
}

LinkedSession::LinkedSession(const std::vector<std::string>& sim_args,
                             const std::vector<std::string>& extra_args,
                             const std::function<void(const TempDir&)>& prepare)
    : LinkedSession([&] {
          SessionSetup setup;
          setup.sim_args = sim_args;
          setup.args = extra_args;
          setup.prepare = prepare;
          return setup;
      }()) {}

LinkedSession::~LinkedSession() {
    if (terminal->running()) {
        // Alt+X ends the program normally, with status 0 (and, in builds
        // with the address sanitizer, only once the leak checker has passed).
        terminal->type(keys::alt('x'));
        EXPECT_EQ(terminal->wait_exit(), 0) << "the terminal's exit status";
    }
}

size_t LinkedSession::prompt(const std::string& line) {
    // The mark is taken before Alt+C, so an older "tavrelCmd:" on the screen cannot satisfy the
    // wait.
    size_t mark = terminal->mark();
    terminal->type(keys::alt('c'));
    EXPECT_TRUE(terminal->wait_for("tavrelCmd:", WAIT, mark));
    terminal->type(line + "\r");
    return mark;
}

void LinkedSession::prompt(const std::string& line, const std::vector<std::string>& expected,
                           Duration limit) {
    // Each answer call takes its own mark, so the expected texts are looked for only after the
    // line is typed.
    answer(keys::alt('c'), {"tavrelCmd:"});
    answer(line + "\r", expected, limit);
}

void LinkedSession::answer(const std::string& typed, const std::vector<std::string>& expected,
                           Duration limit) {
    size_t mark = terminal->mark();
    terminal->type(typed);
    for (const std::string& text : expected)
        EXPECT_TRUE(terminal->wait_for(text, limit, mark))
            << text << "\n"
            << terminal->screen_since(mark).substr(0, 2000);
}

std::vector<std::string> LinkedSession::sent_from(size_t first, const std::string& marker) {
    terminal->type(marker);
    // With first=2 and received {a,b,c,d,\x01}, the loop ends and the slice returns {c,d}.
    EXPECT_TRUE(eventually([&] {
        auto all = sim.received();
        return all.size() > first && all.back() == marker;
    })) << terminal->screen();
    auto all = sim.received();
    return std::vector<std::string>(all.begin() + static_cast<long>(first), all.end() - 1);
}

std::vector<std::string> LinkedSession::sent_since(size_t first) {
    auto all = sim.received();
    // Clamping makes a `first` past the end give an empty vector instead of an invalid range.
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(first, all.size())),
                                    all.end());
}

std::vector<std::string> LinkedSession::packets_from(size_t first) {
    std::vector<std::string> out;
    for (auto& d : sent_since(first))
        if (d.size() == PACKET) out.push_back(d);
    return out;
}

void LinkedSession::expect_serving(const std::string& tag) {
    size_t before = sim.received().size();
    terminal->type("k");
    // Equality with {"k"} also fails if any other datagram went out with the key.
    EXPECT_TRUE(eventually([&] { return sent_since(before) == std::vector<std::string>{"k"}; }))
        << tag;
    if (tag.empty()) return;
    size_t mark = terminal->mark();
    sim.command("send still-" + tag);
    EXPECT_TRUE(terminal->wait_for("still-" + tag, WAIT, mark)) << tag;
    EXPECT_TRUE(terminal->running());
}

} // namespace e2e
