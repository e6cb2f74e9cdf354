// Downloads as requests served by the service loop, one at a time in the
// order asked: a request made while a transfer runs waits for it (with its
// own name), the controller's waiting text is shown before Alt+E's packet,
// the answer at a transfer's name prompt goes to that transfer, and a '!'
// answers only the request whose command went out before its datagram.
// The simulator holds an answer back (--delay-reply) so that the keys of
// each case are typed while a transfer is under way, and holds console
// input until the file it receives is complete (--hold-console).
#include <gtest/gtest.h>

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

// The names in the information packets, and "(no file)" for each packet
// that says no file comes, in the order sent (a packet sent again after a
// NAK is not counted twice: the simulator here sends no NAK).
std::vector<std::string> transfers(const Datagrams& all) {
    std::vector<std::string> out;
    for (auto& d : all) {
        if (d.size() != PACKET) continue;
        if (d[0] == 29 && d[1] == 0) out.push_back(d.c_str() + 2);
        if (d[0] == 0 && d[1] == 0) out.push_back("(no file)");
    }
    return out;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void write_files(const TempDir& dir) {
    dir.write("PROG.BIN", content(700, 1)); // information packet and three data packets
    dir.write("X.BIN", content(600, 2));
    dir.write("A.BIN", content(600, 3));
}

// The answer to the second data packet of every transfer comes 1.5 s late.
std::vector<std::string> slow_sim(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--no-echo", "--hold-console", "3000", "--delay-reply",
                                     "2:1500"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Alt+E and a name; waits for the prompt first.
void alt_e(LinkedSession& s, const std::string& answer) {
    size_t m = s.terminal->mark();
    s.terminal->type(keys::alt('e'));
    ASSERT_TRUE(s.terminal->wait_for("Input filename:", WAIT, m));
    s.terminal->type(answer + "\r");
}

// A second Alt+E while the first one's file goes is served after it, with
// its own name.
TEST(DownloadRequests, SecondAltEDuringATransferIsServedAfterIt) {
    LinkedSession s(slow_sim(), {}, write_files);
    size_t first = s.sim.received().size();
    alt_e(s, "PROG.BIN");
    ASSERT_TRUE(s.sim.wait_event("fault delay packet 2 "));
    alt_e(s, "X.BIN");
    ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700", 10000ms)) << s.sim.events();
    ASSERT_TRUE(s.sim.wait_event("saved X.BIN 600", 10000ms)) << s.sim.events();
    EXPECT_EQ(s.sim.saved("X.BIN"), content(600, 2));
    EXPECT_EQ(transfers(s.sent_from(first)), (std::vector<std::string>{"PROG.BIN", "X.BIN"}));
}

// Alt+E's name is its own: a '!' answering F9 between Alt+E's Enter and its
// transfer sends the program for F9 and leaves Alt+E's name alone. Here the
// series' file A.BIN goes slowly; meanwhile F9 is armed and Alt+E asks for
// X.BIN; the controller's "ok! go!" answers each load command.
TEST(DownloadRequests, AltEKeepsItsNameWhenATriggerComesFirst) {
    LinkedSession s(slow_sim({"--ready-text", "\\r\\nok! go!\\r\\n"}), {}, [](const TempDir& dir) {
        write_files(dir);
        dir.write("tavrel.ini", "FPROG.BIN XA.BIN\n");
    });
    size_t first = s.sim.received().size();
    s.terminal->type(keys::alt_f(9));
    ASSERT_TRUE(s.sim.wait_event("fault delay packet 2 "));
    s.terminal->type(keys::f(9));
    alt_e(s, "X.BIN");
    ASSERT_TRUE(s.sim.wait_event("saved X.BIN 600", 15000ms)) << s.sim.events();
    EXPECT_EQ(transfers(s.sent_from(first)),
              (std::vector<std::string>{"A.BIN", "PROG.BIN", "X.BIN"}));
    EXPECT_EQ(count_of(s.sim.events(), "saved PROG.BIN 700"), 1u) << s.sim.events();
}

// Alt+E asked for while a '!'-started transfer runs: the controller's text
// at that transfer's end ("Loaded PROG.BIN ...") is shown, not taken for the
// answer to Alt+E's information packet.
TEST(DownloadRequests, AltEPacketFollowsTheTextAlreadySent) {
    LinkedSession s(slow_sim(), {}, [](const TempDir& dir) {
        write_files(dir);
        dir.write("tavrel.ini", "FPROG.BIN\n");
    });
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::f(9));
    ASSERT_TRUE(s.sim.wait_event("fault delay packet 2 "));
    alt_e(s, "X.BIN");
    ASSERT_TRUE(s.sim.wait_event("saved X.BIN 600", 10000ms)) << s.sim.events();
    ASSERT_TRUE(eventually(
        [&] { return count_of(s.terminal->screen_since(mark), "Transfer time is") == 2; }));
    std::string screen = s.terminal->screen_since(mark);
    size_t loaded = screen.find("Loaded PROG.BIN (700 bytes)");
    size_t x = screen.find("Load file:X.BIN");
    ASSERT_NE(loaded, std::string::npos) << screen;
    EXPECT_LT(loaded, x) << screen;
    EXPECT_EQ(screen.find("failed"), std::string::npos) << screen;
}

// With no program name, F9's transfer asks for the name. The load command
// typed meanwhile at the prompt runs with the first Enter; the second Enter
// answers F9's prompt empty: F9 sends the packet that says no file comes,
// and only the load command sends X.BIN.
TEST(DownloadRequests, EmptyAnswerAtTheNamePromptSendsNoFile) {
    LinkedSession s(slow_sim(), {}, [](const TempDir& dir) {
        write_files(dir);
        dir.write("tavrel.ini", "XA.BIN\n");
    });
    size_t first = s.sim.received().size();
    s.terminal->type(keys::alt_f(9)); // A.BIN goes slowly
    ASSERT_TRUE(s.sim.wait_event("fault delay packet 2 "));
    s.terminal->type(keys::f(9));
    size_t m = s.terminal->mark();
    s.terminal->type(keys::alt('c'));
    ASSERT_TRUE(s.terminal->wait_for("tavrelCmd:", WAIT, m));
    m = s.terminal->mark();
    s.terminal->type("/load X.BIN");
    // A.BIN is complete and F9's command has gone out: its '!' starts the
    // transfer that asks for the name.
    ASSERT_TRUE(s.sim.wait_event("saved A.BIN 600", 10000ms)) << s.sim.events();
    ASSERT_TRUE(s.sim.wait_event("load LOAD", 10000ms, 2)) << s.sim.events();
    s.terminal->type("\r"); // the load command runs
    ASSERT_TRUE(s.terminal->wait_for("Input filename:", WAIT, m));
    s.terminal->type("\r"); // F9's prompt answered empty
    ASSERT_TRUE(s.sim.wait_event("saved X.BIN 600", 10000ms)) << s.sim.events();
    EXPECT_EQ(transfers(s.sent_from(first)),
              (std::vector<std::string>{"A.BIN", "(no file)", "X.BIN"}));
}

// The controller answers each load command with "ok! go!": the second '!'
// answers nothing, also when F9 was pressed again while the first '!''s
// transfer ran. That F9's "LOAD" goes out once the transfer is over, and its
// transfer starts only with the controller's answer to it.
TEST(DownloadRequests, SecondTriggerInADatagramAnswersNoLaterArming) {
    LinkedSession s(slow_sim({"--ready-text", "\\r\\nok! go!\\r\\n"}), {}, [](const TempDir& dir) {
        write_files(dir);
        dir.write("tavrel.ini", "FPROG.BIN\n");
    });
    size_t first = s.sim.received().size();
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::f(9));
    ASSERT_TRUE(s.sim.wait_event("fault delay packet 2 "));
    s.terminal->type(keys::f(9));
    ASSERT_TRUE(s.sim.wait_event("saved PROG.BIN 700", 10000ms, 2)) << s.sim.events();
    Datagrams all = s.sent_from(first);
    EXPECT_EQ(transfers(all), (std::vector<std::string>{"PROG.BIN", "PROG.BIN"}));
    // The second "LOAD" went out after the first transfer's last packet.
    size_t loads = 0, packets = 0, packets_before_second_load = 0;
    for (auto& d : all) {
        if (d == "LOAD\r" && ++loads == 2) packets_before_second_load = packets;
        packets += d.size() == PACKET;
    }
    EXPECT_EQ(loads, 2u);
    EXPECT_EQ(packets_before_second_load, 4u);
    // On screen, the second transfer begins after the controller's second
    // answer (whose first '!' starts it: " go!" follows the transfer).
    std::string screen = s.terminal->screen_since(mark);
    size_t second_answer = screen.find("ok!", screen.find("ok!") + 1);
    size_t second_transfer =
        screen.find("Load file:PROG.BIN", screen.find("Load file:PROG.BIN") + 1);
    ASSERT_NE(second_transfer, std::string::npos) << screen;
    EXPECT_LT(second_answer, second_transfer) << screen;
    EXPECT_EQ(screen.find("failed"), std::string::npos) << screen;
}

} // namespace
