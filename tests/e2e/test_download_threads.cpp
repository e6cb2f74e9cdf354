// A download on the main thread while the key thread goes on: the controller
// holds an answer back, so the transfer is under way while a load command or
// Alt+E asks for another file, or while a load command waits for its own
// file. The simulator holds console input back until the file it receives is
// complete (--hold-console), as a busy controller would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "session.h"

using namespace e2e;

namespace {

using Datagrams = std::vector<std::string>;

constexpr size_t PACKET = 260;
const std::string TIME_TEXT = "Transfer time is: ";

std::string content(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
    return s;
}

bool is_info_of(const std::string& d, const std::string& name) {
    return d.size() == PACKET && d[0] == 29 && d[1] == 0 && std::string(d.c_str() + 2) == name;
}

// Index of the information packet that names `name`, from `from` on.
size_t info_index(const Datagrams& all, const std::string& name, size_t from = 0) {
    for (size_t i = from; i < all.size(); ++i)
        if (is_info_of(all[i], name)) return i;
    return all.size();
}

// The last packet of the transfer that begins at `info`: one transfer runs
// at a time, so its packets are those before the next information packet
// (the key thread's datagrams may come between them).
size_t last_packet(const Datagrams& all, size_t info) {
    size_t last = info;
    for (size_t i = info + 1; i < all.size(); ++i) {
        if (all[i].size() != PACKET) continue;
        if (all[i][0] == 29 && all[i][1] == 0) break;
        last = i;
    }
    return last;
}

size_t packets_in(const Datagrams& all, size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i <= to; ++i) n += all[i].size() == PACKET;
    return n;
}

size_t index_of(const Datagrams& all, const std::string& d, size_t from = 0) {
    for (size_t i = from; i < all.size(); ++i)
        if (all[i] == d) return i;
    return all.size();
}

void write_files(const TempDir& dir) {
    dir.write("tavrel.ini", "FPROG.BIN A5\n");
    dir.write("PROG.BIN", content(700, 1)); // information packet and three data packets
    dir.write("X.BIN", content(600, 2));    // the same: its transfer takes a while too
    dir.write("tavrel.F4", "/load X.BIN\r\n/senddata AFTER\r\n");
}

// The answer to the second data packet of every transfer comes late: long
// enough for the keys below, well inside the terminal's wait for an answer.
const std::vector<std::string> SLOW_SIM = {"--no-echo", "--hold-console", "3000", "--delay-reply",
                                           "2:2500"};

struct DuringCase {
    const char* what;
    std::function<void(LinkedSession&)> during; // typed while PROG.BIN is sent
    std::function<void(LinkedSession&)> after;  // typed once the run command is out
};

void PrintTo(const DuringCase& c, std::ostream* os) {
    *os << c.what;
}

class NameTakenOnce : public ::testing::TestWithParam<DuringCase> {};

// F8: the run command after the transfer names the file that was sent, even
// when another file was asked for while it was being sent.
TEST_P(NameTakenOnce, RunCommandNamesTheFileSent) {
    const DuringCase& c = GetParam();
    LinkedSession s(SLOW_SIM, {}, write_files);
    size_t first = s.sim.received().size();
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::f(8));
    ASSERT_TRUE(s.terminal->wait_for("Load file:PROG.BIN", WAIT, mark));
    ASSERT_TRUE(s.sim.wait_event("fault delay packet 2 "));
    c.during(s);
    ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700", 10000ms)) << s.sim.events();
    ASSERT_TRUE(s.terminal->wait_for(TIME_TEXT, WAIT, mark));
    c.after(s);
    ASSERT_TRUE(s.sim.wait_event("saved X.BIN 600", 10000ms)) << s.sim.events();
    EXPECT_EQ(s.sim.saved("X.BIN"), content(600, 2));
    Datagrams all = s.sent_from(first);

    size_t prog = info_index(all, "PROG.BIN");
    ASSERT_LT(prog, all.size());
    size_t prog_end = last_packet(all, prog);
    EXPECT_EQ(packets_in(all, prog, prog_end), 4u);
    size_t x = info_index(all, "X.BIN", prog_end);
    ASSERT_LT(x, all.size());
    // Between the two transfers only the run command (and a load command's
    // request, held by the simulator until PROG.BIN was complete) went out.
    Datagrams between;
    for (size_t i = prog_end + 1; i < x; ++i)
        if (all[i] != "LOAD\r") between.push_back(all[i]);
    EXPECT_EQ(between, (Datagrams{"PROG.BIN", " ", "5", "\r"}));
    ASSERT_TRUE(s.sim.wait_event("run PROG.BIN 5"));
}

INSTANTIATE_TEST_SUITE_P(
    DownloadThreads, NameTakenOnce,
    ::testing::Values(DuringCase{"LoadAtThePrompt",
                                 [](LinkedSession& s) { s.prompt("/load X.BIN"); },
                                 [](LinkedSession&) {}},
                      DuringCase{"LoadInAScript",
                                 [](LinkedSession& s) { s.terminal->type(keys::f(4)); },
                                 [](LinkedSession&) {}},
                      DuringCase{"AltE",
                                 [](LinkedSession& s) {
                                     size_t m = s.terminal->mark();
                                     s.terminal->type(keys::alt('e'));
                                     ASSERT_TRUE(s.terminal->wait_for("Input filename:", WAIT, m));
                                 },
                                 // The name is typed after PROG.BIN has gone: Alt+E's own
                                 // download then sends X.BIN without a '!'.
                                 [](LinkedSession& s) { s.terminal->type("X.BIN\r"); }}),
    [](const ::testing::TestParamInfo<DuringCase>& param_info) {
        return std::string(param_info.param.what);
    });

struct WaitCase {
    const char* what;
    std::string start;      // the key that starts the other transfer
    std::string first_file; // the file that transfer sends
    bool from_script;       // the load command runs in a script, else at the prompt
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.what;
}

class LoadWaitsForItsOwnFile : public ::testing::TestWithParam<WaitCase> {};

// A load command given while another transfer runs returns only once its
// own file has been sent: the line after it comes after X.BIN's last packet.
TEST_P(LoadWaitsForItsOwnFile, NextLineFollowsItsOwnTransfer) {
    const WaitCase& c = GetParam();
    LinkedSession s(SLOW_SIM, {}, [](const TempDir& dir) {
        write_files(dir);
        dir.write("tavrel.ini", "FPROG.BIN A5 XA.BIN\n");
        dir.write("A.BIN", content(600, 3));
    });
    size_t first = s.sim.received().size();
    size_t mark = s.terminal->mark();
    s.terminal->type(c.start);
    ASSERT_TRUE(s.terminal->wait_for("Load file:" + c.first_file, WAIT, mark));
    ASSERT_TRUE(s.sim.wait_event("fault delay packet 2 "));
    if (c.from_script) {
        s.terminal->type(keys::f(4));
    } else {
        s.prompt("/load X.BIN");
        // Typed at once: the key thread reads it when the load command returns.
        s.terminal->type(keys::alt('c') + "/senddata AFTER\r");
    }
    ASSERT_TRUE(s.sim.wait_event("saved X.BIN 600", 15000ms)) << s.sim.events();
    ASSERT_TRUE(eventually(
        [&] {
            Datagrams now = s.sim.received();
            return index_of(now, "AFTER") < now.size();
        },
        10000ms));
    Datagrams all = s.sent_from(first);

    size_t other = info_index(all, c.first_file);
    size_t load = index_of(all, "LOAD\r", other);
    size_t x = info_index(all, "X.BIN");
    size_t after = index_of(all, "AFTER");
    ASSERT_LT(after, all.size());
    // The load command was given while the other transfer was under way;
    // its command went out once that transfer was over (the controller is
    // asked for one file at a time)...
    EXPECT_LT(other, load);
    EXPECT_GT(load, last_packet(all, other));
    // ...and returned after its own transfer, not after the other one.
    ASSERT_LT(x, all.size());
    EXPECT_GT(x, last_packet(all, other));
    EXPECT_GT(after, last_packet(all, x));
}

INSTANTIATE_TEST_SUITE_P(DownloadThreads, LoadWaitsForItsOwnFile,
                         ::testing::Values(WaitCase{"F9ThenScript", keys::f(9), "PROG.BIN", true},
                                           WaitCase{"F9ThenPrompt", keys::f(9), "PROG.BIN", false},
                                           WaitCase{"SeriesThenScript", keys::alt_f(9), "A.BIN",
                                                    true}),
                         [](const ::testing::TestParamInfo<WaitCase>& param_info) {
                             return std::string(param_info.param.what);
                         });

} // namespace
