// A misbehaving controller during downloads: replies lost, duplicated,
// delayed past the reply bound, garbage, NAK storms, an empty datagram in
// the middle, a controller that never asks for the file. For each fault the
// transfer ends as it should and within its bound, and afterwards the
// terminal still serves the link: a typed key reaches the controller and
// the controller's text reaches the screen.
#include <gtest/gtest.h>

#include <memory>

#include "session.h"
#include "waits.h"

using namespace e2e;

namespace {

const std::string TIME_TEXT = "Transfer time is: ";
const std::string NO_REPLY = "No reply from the controller";
// The terminal waits this long for the answer to one packet.
constexpr Duration REPLY_BOUND = 3000ms;
// Room for everything but the waits under test (start-up, slow sanitizers).
constexpr Duration SLACK = 6000ms;

std::string content_of(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 7;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// The terminal against a faulty simulator, with FILE.BIN as its program, so
// that F9 downloads it without asking.
SessionSetup fault_setup(const std::vector<std::string>& sim_args) {
    SessionSetup setup;
    setup.sim_args = sim_args;
    setup.ini = "FFILE.BIN\n";
    setup.ini_names_sim = true;
    setup.probe = false;
    return setup;
}

struct FaultCase {
    const char* name;
    std::vector<std::string> sim_args;
    size_t blocks;           // the file's size in 256-byte blocks
    bool saved;              // the controller ends up with the whole file
    size_t packets;          // packets the terminal sends (0: not checked)
    const char* shown;       // text the fault makes the terminal print, or ""
    const char* not_shown;   // a block the transfer must not reach, or ""
    Duration bound;          // the waits the fault adds to the transfer
    bool reconnects = false; // the terminal sets the link up again afterwards
    int repeated = -1;       // a packet NAKed twice: its three sends are the same
};

// Test names and messages show the case by its name.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class ControllerFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ControllerFault, TransferEndsInTimeAndTheTerminalServes) {
    const FaultCase& c = GetParam();
    LinkedSession s(fault_setup(c.sim_args));
    std::string content = content_of(c.blocks * 256 - 17, static_cast<unsigned>(c.blocks));
    s.dir.write("FILE.BIN", content);

    size_t mark = s.terminal->mark();
    auto start = std::chrono::steady_clock::now();
    s.terminal->type(keys::f(9));
    ASSERT_TRUE(s.terminal->wait_for("Load file:FILE.BIN", WAIT, mark))
        << s.terminal->screen_since(mark);
    ASSERT_TRUE(s.terminal->wait_for(TIME_TEXT, c.bound + SLACK, mark))
        << s.terminal->screen_since(mark);
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.bound + SLACK);
    EXPECT_TRUE(s.sim.wait_event("fault ")) << "the fault was never injected";
    std::string screen = s.terminal->screen_since(mark);
    if (*c.shown) {
        EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    }
    if (*c.not_shown) {
        EXPECT_EQ(screen.find(c.not_shown), std::string::npos) << screen;
    }

    if (c.saved) {
        ASSERT_TRUE(s.sim.wait_event("saved FILE.BIN " + std::to_string(content.size())));
        EXPECT_EQ(s.sim.saved("FILE.BIN"), content);
    }
    auto packets = s.packets_from(0);
    if (c.packets) {
        EXPECT_EQ(packets.size(), c.packets);
    }
    if (c.repeated >= 0) {
        size_t k = static_cast<size_t>(c.repeated);
        ASSERT_GT(packets.size(), k + 2);
        EXPECT_EQ(packets[k], packets[k + 1]);
        EXPECT_EQ(packets[k + 1], packets[k + 2]);
    }
    if (c.reconnects) {
        // The link is set up again after the transfer (a new local port).
        ASSERT_TRUE(s.terminal->wait_for("Disconnect...\r\n", WAIT, mark));
        size_t again = s.terminal->mark();
        ASSERT_TRUE(s.terminal->wait_for("Try to connect again...\r\n", WAIT, mark));
        ASSERT_TRUE(s.terminal->wait_for("[UDP]Connect to", WAIT, again));
    } else {
        EXPECT_EQ(screen.find("Disconnect..."), std::string::npos) << screen;
    }
    s.expect_serving(c.name);
    if (!c.saved) {
        EXPECT_EQ(s.sim.events().find("saved FILE.BIN"), std::string::npos);
    }
}

std::vector<std::string> nak_every_packet_twice(size_t packets) {
    std::vector<std::string> args;
    for (size_t k = 0; k < packets; ++k) {
        args.push_back("--nak");
        args.push_back(std::to_string(k) + ":2");
    }
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ControllerFault,
    ::testing::Values(
        // A reply lost: the packet waits out the reply bound, and the transfer ends.
        FaultCase{"LostReply",
                  {"--drop-rate", "0.3", "--seed", "5"},
                  40,
                  false,
                  0,
                  NO_REPLY.c_str(),
                  "",
                  REPLY_BOUND},
        // Stop-and-wait has no sequence numbers: the second copy of a reply is
        // taken as the answer to the next packet, every packet still arrives
        // once and in order, and the file is complete.
        FaultCase{"DuplicatedReply", {"--dup-reply", "1"}, 4, true, 5, "", "", 0ms},
        FaultCase{
            "ReplyDelayedWithinTheBound", {"--delay-reply", "1:1500"}, 3, true, 4, "", "", 1500ms},
        FaultCase{"ReplyDelayedPastTheBound",
                  {"--delay-reply", "1:4500"},
                  3,
                  false,
                  2,
                  NO_REPLY.c_str(),
                  "Block 2",
                  REPLY_BOUND},
        // Bytes that are neither ACK nor NAK end the transfer at once.
        FaultCase{"GarbageReply", {"--garbage-at", "2"}, 4, false, 3, "", "Block 3", 0ms},
        FaultCase{"OtherByte", {"--bad-reply", "1:41"}, 4, false, 2, "", "Block 2", 0ms},
        // Three sends of a packet at most.
        FaultCase{"NakStormOnOnePacket", {"--nak", "1:1000"}, 4, false, 4, "", "Block 2", 0ms},
        FaultCase{"TwoNaksForEveryPacket", nak_every_packet_twice(6), 5, true, 18, "", "", 0ms},
        // An empty datagram is no answer: the transfer ends there, and the
        // dropped link is set up again.
        FaultCase{
            "EmptyDatagramInTheMiddle", {"--empty-at", "2"}, 4, false, 3, "", "Block 3", 0ms, true},
        // NAK, NAK, ACK: the packet goes three times, the same each time,
        // and the transfer goes on.
        FaultCase{"NakNakAckGoesOn", {"--nak", "1:2"}, 3, true, 6, "", "", 0ms, false, 1},
        // A third NAK for one packet ends the transfer.
        FaultCase{
            "ThreeNaksEndTheTransfer", {"--nak", "1:3"}, 3, false, 4, "Block 1", "Block 2", 0ms},
        // Another byte than ACK or NAK for the information packet.
        FaultCase{
            "OtherReplyEndsTheTransfer", {"--bad-reply", "0:41"}, 3, false, 1, "", "Block 1", 0ms},
        // Silent from the second data packet on.
        FaultCase{"SilentControllerEndsTheTransferWithinTheBound",
                  {"--silent", "2"},
                  4,
                  false,
                  3,
                  NO_REPLY.c_str(),
                  "Block 3",
                  REPLY_BOUND},
        FaultCase{"SilentController",
                  {"--silent", "0"},
                  2,
                  false,
                  1,
                  NO_REPLY.c_str(),
                  "Block 1",
                  REPLY_BOUND}),
    [](const ::testing::TestParamInfo<FaultCase>& case_info) {
        return std::string(case_info.param.name);
    });

// A load command whose controller never asks for the file gives up after
// its start bound, and the keyboard is free again.
TEST(LoadFault, ControllerThatNeverAsksEndsTheLoadWait) {
    TempDir dir;
    UdpPeer controller; // takes everything, answers nothing
    dir.write("FILE.BIN", "data");
    Terminal t({"-s:127.0.0.1", "-p:" + std::to_string(controller.port())}, dir.path());
    ASSERT_TRUE(t.wait_for("[Begin Key Thread...]"));
    ASSERT_TRUE(t.wait_for("[UDP]Connect to"));
    size_t mark = t.mark();
    auto start = std::chrono::steady_clock::now();
    t.type(keys::alt('c'));
    ASSERT_TRUE(t.wait_for("tavrelCmd:", WAIT, mark));
    t.type("/load FILE.BIN\r");
    std::string d;
    ASSERT_TRUE(controller.recv(&d));
    EXPECT_EQ(d, "LOAD\r");
    ASSERT_TRUE(
        t.wait_for("[CMD Error: no download request from the controller.]", 10000ms + SLACK, mark));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 9000ms);
    t.type("z");
    ASSERT_TRUE(controller.recv(&d));
    EXPECT_EQ(d, "z");
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

// A load command waits for a transfer that has begun; a controller that
// goes quiet in the middle ends it by the reply bound, and the script line
// after the load runs.
TEST(LoadFault, ControllerSilentInTheMiddleEndsTheLoad) {
    LinkedSession s(fault_setup({"--silent", "2"}));
    s.dir.write("FILE.BIN", content_of(1000, 9));
    s.dir.write("go.F4", "/load FILE.BIN\n/senddata after-load\n");
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::alt('c'));
    ASSERT_TRUE(s.terminal->wait_for("tavrelCmd:", WAIT, mark));
    s.terminal->type("/run go.F4\r");
    ASSERT_TRUE(s.terminal->wait_for(NO_REPLY, REPLY_BOUND + SLACK, mark))
        << s.terminal->screen_since(mark);
    ASSERT_TRUE(eventually([&] {
        auto all = s.sim.received();
        return !all.empty() && all.back() == "after-load";
    }));
    EXPECT_EQ(s.packets_from(0).size(), 3u);
    s.expect_serving("after-load");
}

} // namespace
