#include "session.h"

#include <gtest/gtest.h>

namespace e2e {

LinkedSession::LinkedSession(const std::vector<std::string>& sim_args,
                             const std::vector<std::string>& extra_args,
                             const std::function<void(const TempDir&)>& prepare)
    : sim(sim_args) {
    if (prepare) prepare(dir);
    terminal = std::make_unique<Terminal>(sim.terminal_args(extra_args), dir.path());
    EXPECT_TRUE(terminal->wait_for("[UDP]Connect to 127.0.0.1:" + std::to_string(sim.port())));
    // The simulator answers whoever sent to it last.
    terminal->type("\x01");
    EXPECT_TRUE(sim.wait_received(1));
}

LinkedSession::~LinkedSession() {
    if (terminal->running()) {
        // Alt+X ends the program normally, with status 0 (and, in builds
        // with the address sanitizer, only once the leak checker has passed).
        terminal->type(keys::alt('x'));
        EXPECT_EQ(terminal->wait_exit(), 0) << "the terminal's exit status";
    }
}

size_t LinkedSession::prompt(const std::string& line) {
    size_t mark = terminal->mark();
    terminal->type(keys::alt('c'));
    EXPECT_TRUE(terminal->wait_for("tavrelCmd:", WAIT, mark));
    terminal->type(line + "\r");
    return mark;
}

std::vector<std::string> LinkedSession::sent_from(size_t first, const std::string& marker) {
    terminal->type(marker);
    EXPECT_TRUE(eventually([&] {
        auto all = sim.received();
        return all.size() > first && all.back() == marker;
    })) << terminal->screen();
    auto all = sim.received();
    return std::vector<std::string>(all.begin() + static_cast<long>(first), all.end() - 1);
}

} // namespace e2e
