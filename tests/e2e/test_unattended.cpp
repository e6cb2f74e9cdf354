// Unattended use end to end: --run SCRIPT with its exit codes and its stop
// at a failed transfer, keys from a pipe ending at the end of input after the
// linger time, --log from the start, --report, and --search (only inside the
// private network namespace, with simulators on both ends of its veth pair).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "harness.h"

using namespace e2e;

namespace {

// The terminal with no terminal at all: standard input /dev/null or a pipe,
// standard output and errors one pipe, read to its end.
enum Input { DEV_NULL, PIPE };

PipedStreams unattended(Input input) {
    PipedStreams streams;
    streams.null_input = input == DEV_NULL;
    streams.merge_errors = true;
    streams.read_to_end = true;
    return streams;
}

std::string content_of(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 256) & 0xFF);
    return s;
}

const std::string PROGRAM = content_of(1000); // 4 blocks

// Every datagram the terminal sent has reached the simulator once a marker
// sent after the terminal ended has (one socket, in order).
std::vector<std::string> all_received(Sim& sim) {
    UdpPeer marker;
    marker.send_to("127.0.0.1", sim.port(), "<end>");
    EXPECT_TRUE(eventually([&] {
        auto got = sim.received();
        return !got.empty() && got.back() == "<end>";
    }));
    auto got = sim.received();
    got.pop_back();
    return got;
}

bool holds(const std::vector<std::string>& datagrams, const std::string& text) {
    std::string all;
    for (auto& d : datagrams) all += d;
    return all.find(text) != std::string::npos;
}

// --run: a deploy that succeeds, one whose transfer fails, scripts that
// cannot be read or hold an unknown command; the exit code tells which.
TEST(RunScript, ExitCodeTellsWhatHappened) {
    const struct {
        const char* what;
        std::vector<std::string> sim_args;
        const char* script; // nullptr: no script file at all
        int code;
        std::vector<std::string> shown;
        bool goes_on; // the line after the failure reaches the controller
    } table[] = {
        {"deploy that succeeds",
         {"--no-echo"},
         "/load prog.bin\n",
         0,
         {"Transfer time is: ", "\ntransfer prog.bin size 1000 blocks 4 time ", " ok\n"},
         true},
        {"three NAKs at block 2",
         {"--no-echo", "--nak", "2:3"},
         "/load prog.bin\n",
         2,
         {"Download of prog.bin failed: three NAKs at block 2 of 4\n\r",
          " failed: three NAKs at block 2 of 4\n"},
         false},
        {"'?' in answer to the file information",
         {"--no-echo", "--bad-reply", "0:3F"},
         "/load prog.bin\n",
         2,
         {"Download of prog.bin failed: the controller answered 0x3F instead of ACK at the file "
          "information (4 blocks)"},
         false},
        {"file of the load command missing",
         {"--no-echo"},
         "/load gone.bin\n",
         2,
         {"[Can not find the file:gone.bin]\n"},
         false},
        {"script missing",
         {"--no-echo"},
         nullptr,
         4,
         {"Can not open the file : deploy.F4\n"},
         false},
        {"unknown command",
         {"--no-echo"},
         "/lod prog.bin\n",
         5,
         {"[CMD Error: unknown command: lod]\n"},
         true},
        {"line refused: a variable name over 19 characters",
         {"--no-echo"},
         "//I:a_name_of_twenty_chr=1\n",
         5,
         {"[CMD Error: variable name over 19 characters:a_name_of_twenty_chr]\n"},
         true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        dir.write("prog.bin", PROGRAM);
        if (row.script) dir.write("deploy.F4", std::string(row.script) + "/senddata after\n");
        Sim sim(row.sim_args);
        // Standard input does not matter to --run: the first row leaves it a
        // pipe that stays open (as on many build servers), the others
        // /dev/null.
        PipedTerminal t(sim.terminal_args({"--run", "deploy.F4"}), dir.path(),
                        &row == &table[0] ? unattended(PIPE) : unattended(DEV_NULL));
        EXPECT_EQ(t.wait_exit(), row.code) << t.output();
        std::string out = t.output();
        for (auto& text : row.shown) EXPECT_NE(out.find(text), std::string::npos) << text << out;
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << "escape sequences on a pipe";
        if (row.code == 0) {
            EXPECT_TRUE(sim.wait_event("saved prog.bin 1000"));
            EXPECT_EQ(sim.saved("prog.bin"), PROGRAM);
        } else {
            EXPECT_EQ(out.find(" ok\n"), std::string::npos);
        }
        // A failed transfer ends the script there (set -e); a command line
        // in error does not.
        EXPECT_EQ(holds(all_received(sim), "after"), row.goes_on);
    }
}

// A controller that already holds an older program and NAKs the new one:
// its run command must never arrive, or it would run the old program. The
// stop reaches every level of nested scripts; --keep-going restores running
// on to the end.
TEST(RunScript, FailedTransferStopsTheRun) {
    const std::string OLD = content_of(700);
    const struct {
        const char* what;
        std::vector<std::string> options;
        const char* outer;
        const char* inner; // inner.F4, or nullptr
        int code;
        bool runs;                      // the controller ran prog.bin (the old one)
        std::vector<std::string> never; // text that must not reach the controller
    } table[] = {
        {"load, then run",
         {},
         "/load prog.bin\n/sendcmd prog.bin fast\n",
         nullptr,
         2,
         false,
         {"prog.bin fast"}},
        {"the failure inside a script run by the script",
         {},
         "/run inner.F4\n/sendcmd outer-after\n",
         "/loadr prog.bin\n/sendcmd runr 1\n",
         2,
         false,
         {"runr 1", "outer-after"}},
        {"--keep-going",
         {"--keep-going"},
         "/load prog.bin\n/sendcmd prog.bin fast\n",
         nullptr,
         2,
         true,
         {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        dir.write("prog.bin", PROGRAM);
        dir.write("deploy.F4", row.outer);
        if (row.inner) dir.write("inner.F4", row.inner);
        Sim sim({"--no-echo", "--nak", "2:3"});
        { std::ofstream(sim.save_dir() + "/prog.bin", std::ios::binary) << OLD; }
        std::vector<std::string> args = {"--run", "deploy.F4", "--linger", "100"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        PipedTerminal t(sim.terminal_args(args), dir.path(), unattended(DEV_NULL));
        EXPECT_EQ(t.wait_exit(), row.code) << t.output();
        EXPECT_NE(t.output().find("Download of prog.bin failed: three NAKs at block 2 of 4"),
                  std::string::npos)
            << t.output();
        auto got = all_received(sim);
        for (auto& text : row.never) EXPECT_FALSE(holds(got, text)) << text;
        if (row.runs) {
            EXPECT_TRUE(holds(got, "prog.bin fast\r"));
            EXPECT_TRUE(sim.wait_event("run prog.bin fast"));
        } else {
            EXPECT_EQ(sim.events().find("\nrun "), std::string::npos) << sim.events();
        }
        EXPECT_EQ(sim.saved("prog.bin"), OLD);
    }
}

TEST(RunScript, ControllerThatNeverAsksEndsWithItsCodeWithinTheLoadBound) {
    TempDir dir;
    dir.write("prog.bin", PROGRAM);
    dir.write("deploy.F4", "/load prog.bin\n");
    UdpPeer silent; // takes the command and never answers
    PipedTerminal t({"-s:127.0.0.1", "-p:" + std::to_string(silent.port()), "--run", "deploy.F4"},
                    dir.path(), unattended(DEV_NULL));
    std::string got;
    ASSERT_TRUE(silent.recv(&got));
    EXPECT_EQ(got, "LOAD\r");
    auto asked = std::chrono::steady_clock::now();
    // The load gives up after 10 s; the linger adds half a second.
    EXPECT_EQ(t.wait_exit(10000ms + WAIT), 3) << t.output();
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 9900ms);
    EXPECT_NE(t.output().find("[CMD Error: no download request from the controller.]"),
              std::string::npos);
}

TEST(RunScript, SettingsFileIsReadButNeverWritten) {
    const struct {
        const char* what;
        const char* ini; // nullptr: none
    } table[] = {
        {"file present", "P4321 S10.9.9.9\nFprog.bin\n"},
        {"no file", nullptr},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        dir.write("prog.bin", PROGRAM);
        if (row.ini) dir.write("tavrel.ini", row.ini);
        dir.write("deploy.F4", "/load prog.bin\n");
        Sim sim({"--no-echo"});
        // -s and -p override the file for this run, and would be written
        // back by the interactive program.
        PipedTerminal t(sim.terminal_args({"--run", "deploy.F4"}), dir.path(),
                        unattended(DEV_NULL));
        EXPECT_EQ(t.wait_exit(), 0) << t.output();
        EXPECT_TRUE(sim.wait_event("saved prog.bin 1000"));
        if (row.ini)
            EXPECT_EQ(dir.read("tavrel.ini"), row.ini);
        else
            EXPECT_FALSE(dir.exists("tavrel.ini"));
    }
}

TEST(PipedKeys, SentInOrderAndTheEndWaitsForAQuietController) {
    TempDir dir;
    Sim sim({"--no-echo"});
    PipedTerminal t(sim.terminal_args({"--linger", "2000"}), dir.path(), unattended(PIPE));
    // Typed before the link is up: none may be lost.
    t.type("run\r");
    t.close_input();
    ASSERT_TRUE(sim.wait_received(4));
    EXPECT_EQ(sim.received(), (std::vector<std::string>{"r", "u", "n", "\r"}));
    // The controller goes on talking, each time within the linger: the
    // terminal shows all of it and ends only after it has fallen quiet.
    for (int i = 0; i < 12; ++i) {
        sim.command("send tick" + std::to_string(i) + "\\r\\n");
        ASSERT_TRUE(t.wait_for("tick" + std::to_string(i))) << t.output();
        EXPECT_TRUE(t.running()) << "ended while the controller was talking";
        std::this_thread::sleep_for(200ms); // pacing of the controller, below the linger
    }
    EXPECT_EQ(t.wait_exit(), 0) << t.output();
}

TEST(PipedKeys, InputThatIsEmptyFromTheStartEndsWithZero) {
    TempDir dir;
    Sim sim({"--no-echo"});
    PipedTerminal t(sim.terminal_args(), dir.path(), unattended(DEV_NULL));
    EXPECT_EQ(t.wait_exit(), 0) << t.output();
    EXPECT_TRUE(sim.received().empty());
}

TEST(PipedKeys, FailedTransferGivesItsCode) {
    // F9 from the pipe: the controller refuses the file information.
    TempDir dir;
    dir.write("prog.bin", PROGRAM);
    dir.write("tavrel.ini", "Fprog.bin\n");
    Sim sim({"--no-echo", "--bad-reply", "0:3F"});
    PipedTerminal t(sim.terminal_args(), dir.path(), unattended(PIPE));
    t.type(keys::f(9));
    t.close_input();
    EXPECT_EQ(t.wait_exit(), 2) << t.output();
    EXPECT_NE(t.output().find("Download of prog.bin failed: the controller answered 0x3F"),
              std::string::npos)
        << t.output();
}

// F8 from a pipe whose transfer fails: its run command is not sent, and
// neither is any key that had not gone out when the transfer failed.
TEST(PipedKeys, FailedTransferStopsTheKeys) {
    for (bool keep_going : {false, true}) {
        SCOPED_TRACE(keep_going ? "--keep-going" : "stops");
        TempDir dir;
        dir.write("prog.bin", PROGRAM);
        dir.write("tavrel.ini", "Fprog.bin Afast\n");
        Sim sim({"--no-echo", "--nak", "2:3"});
        std::vector<std::string> args = {"--linger", "100"};
        if (keep_going) args.push_back("--keep-going");
        PipedTerminal t(sim.terminal_args(args), dir.path(), unattended(PIPE));
        t.type(keys::f(8));
        ASSERT_TRUE(t.wait_for("Download of prog.bin failed: three NAKs at block 2 of 4"))
            << t.output();
        t.type("later\r");
        t.close_input();
        EXPECT_EQ(t.wait_exit(), 2) << t.output();
        auto got = all_received(sim);
        EXPECT_EQ(holds(got, "later"), keep_going);
        // F8's run command: the name, a blank, the parameter, CR, a datagram each.
        EXPECT_EQ(std::find(got.begin(), got.end(), "fast") != got.end(), keep_going);
    }
}

// Two Alt+E from a pipe, the second while the first one's file goes (the
// controller answers slowly): both files are sent, in that order, before
// the run ends with 0. An F9 the controller never answers is refused in
// words, and the run ends with 3.
TEST(PipedKeys, EveryRequestIsSentOrTheCodeSaysSo) {
    TempDir dir;
    dir.write("prog.bin", PROGRAM);
    dir.write("x.bin", content_of(300));
    {
        Sim sim({"--no-echo", "--hold-console", "3000", "--delay-reply", "2:1500"});
        PipedTerminal t(sim.terminal_args(), dir.path(), unattended(PIPE));
        t.type("\x1b"
               "eprog.bin\r");
        ASSERT_TRUE(sim.wait_event("fault delay packet 2 ")) << t.output();
        t.type("\x1b"
               "ex.bin\r");
        t.close_input();
        EXPECT_EQ(t.wait_exit(20000ms), 0) << t.output();
        EXPECT_EQ(sim.saved("prog.bin"), PROGRAM);
        EXPECT_EQ(sim.saved("x.bin"), content_of(300));
    }
    {
        dir.write("tavrel.ini", "Fprog.bin\n");
        Sim sim({"--no-echo", "--ready-text", "no trigger here\\r\\n"});
        PipedTerminal t(sim.terminal_args({"--linger", "100"}), dir.path(), unattended(PIPE));
        t.type(keys::f(9));
        t.close_input();
        EXPECT_EQ(t.wait_exit(30000ms), 3) << t.output();
        EXPECT_NE(
            t.output().find("[Not sent: the program file; the controller did not ask for it]"),
            std::string::npos)
            << t.output();
    }
}

TEST(LogOption, LogsFromTheStart) {
    TempDir dir;
    Sim sim({"--no-echo"});
    PipedTerminal t(sim.terminal_args({"--log", "rx.log"}), dir.path(), unattended(PIPE));
    ASSERT_TRUE(t.wait_for("start log data to file:rx.log\n"));
    t.type("\x01"); // the simulator answers whoever sent last
    ASSERT_TRUE(sim.wait_received(1));
    sim.command("send LOGGED\\x00BYTES\\x08");
    ASSERT_TRUE(t.wait_for("BYTES"));
    t.close_input();
    EXPECT_EQ(t.wait_exit(), 0) << t.output();
    EXPECT_EQ(dir.read("rx.log"), std::string("LOGGED\0BYTES\b", 13));
}

// --report FILE holds tavrel's machine lines and nothing else: a line forged
// by a stranger on port 23 (shown on standard output, where it looks just
// like one) is not in it. The port is used only in the private namespace.
TEST(Report, OnlyTheRunsOwnLines) {
    const struct {
        const char* what;
        std::vector<std::string> sim_args;
        int code;
        std::vector<std::string> lines; // the report, each line's start
    } table[] = {
        {"a deploy that succeeds",
         {"--no-echo"},
         0,
         {"transfer prog.bin size 1000 blocks 4 time ",
          "exit 0 every file reached its last ACK and no line failed"}},
        {"three NAKs",
         {"--no-echo", "--nak", "2:3"},
         2,
         {"transfer prog.bin size 1000 blocks 4 time ",
          "failure Download of prog.bin failed: three NAKs at block 2 of 4",
          "exit 2 a transfer failed"}},
    };
    const std::string forged = "\ntransfer prog.bin size 5000 blocks 20 time 0.004 ok\n";
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        dir.write("prog.bin", PROGRAM);
        dir.write("run.txt", "an old report\n");
        // The untimed pause waits for a key from the pipe: meanwhile the
        // stranger's line comes and is shown.
        dir.write("deploy.F4", "/pause\n/load prog.bin\n");
        Sim sim(row.sim_args);
        PipedTerminal t(sim.terminal_args({"--run", "deploy.F4", "--report", "run.txt"}),
                        dir.path(), unattended(PIPE));
        ASSERT_TRUE(t.wait_for("Talking to the controller")) << t.output();
        EXPECT_EQ(dir.read("run.txt"), "") << "replaced at the start";
        bool stranger = in_private_netns();
        if (stranger) {
            UdpPeer peer;
            peer.send_to("127.0.0.1", 23, forged);
            EXPECT_TRUE(t.wait_for(forged)) << t.output();
        }
        t.type(" ");
        EXPECT_EQ(t.wait_exit(), row.code) << t.output();
        std::string report = dir.read("run.txt");
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(report.substr(at, end - at));
        ASSERT_EQ(lines.size(), row.lines.size()) << report;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(row.lines[i], 0), 0u) << lines[i];
        EXPECT_EQ(report.find("size 5000"), std::string::npos) << report;
        if (!stranger) GTEST_SKIP() << "the stranger on port 23 needs a private network namespace";
    }
}

#define REQUIRE_PRIVATE_NETNS()                                                                    \
    if (!in_private_netns()) GTEST_SKIP() << "needs a private network namespace"

// A simulator in a network namespace of its own, holding the far end (v1)
// of the private namespace's veth pair with the address 10.77.0.2.
class FarSim {
  public:
    explicit FarSim(int port) {
        int moved[2], out[2], go[2];
        if (pipe(moved) != 0 || pipe(out) != 0 || pipe(go) != 0) return;
        std::string save = dir_.path();
        std::string port_text = std::to_string(port);
        pid_ = fork();
        if (pid_ == 0) {
            if (unshare(CLONE_NEWNET) != 0) _exit(126);
            ssize_t ignored = write(moved[1], "u", 1);
            char c;
            ignored = read(go[0], &c, 1);
            (void)ignored;
            dup2(out[1], 1);
            dup2(out[1], 2);
            execl("/bin/sh", "sh", "-c",
                  "ip link set lo up && ip addr add 10.77.0.2/24 dev v1 && ip link set v1 up && "
                  "exec \"$0\" --addr 0.0.0.0 --port \"$1\" --save-dir \"$2\" --no-echo",
                  TAVREL_SIM_BIN, port_text.c_str(), save.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(moved[1]);
        close(out[1]);
        close(go[0]);
        char c;
        if (read(moved[0], &c, 1) == 1) {
            std::string move = "ip link set v1 netns " + std::to_string(pid_);
            EXPECT_EQ(std::system(move.c_str()), 0);
        }
        ssize_t ignored = write(go[1], "g", 1);
        (void)ignored;
        close(moved[0]);
        close(go[1]);
        out_ = out[0];
        reader_ = std::thread([this] {
            char buffer[1024];
            for (;;) {
                ssize_t n = read(out_, buffer, sizeof buffer);
                if (n <= 0) return;
                std::lock_guard<std::mutex> g(lock_);
                events_.append(buffer, static_cast<size_t>(n));
            }
        });
    }
    ~FarSim() {
        // v1 goes back first: the pair would end with the namespace, and the
        // tests after this one in the same namespace need it.
        std::string back = "nsenter --net=/proc/" + std::to_string(pid_) +
                           "/ns/net ip link set v1 netns " + std::to_string(getpid()) +
                           " && ip link set v1 up";
        EXPECT_EQ(std::system(back.c_str()), 0);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        if (reader_.joinable()) reader_.join();
        close(out_);
    }
    bool wait_event(const std::string& text) {
        return eventually([&] {
            std::lock_guard<std::mutex> g(lock_);
            return events_.find(text) != std::string::npos;
        });
    }

  private:
    TempDir dir_;
    int pid_ = -1;
    int out_ = -1;
    std::mutex lock_;
    std::string events_;
    std::thread reader_;
};

TEST(Search, TwoControllersAnswerAcrossTheVethPair) {
    REQUIRE_PRIVATE_NETNS();
    Sim near_sim({"--no-echo"}, "0.0.0.0");
    FarSim far_sim(near_sim.port());
    ASSERT_TRUE(far_sim.wait_event("listening on 0.0.0.0:" + std::to_string(near_sim.port())));
    TempDir dir;
    PipedTerminal t({"-s:127.0.0.1", "-p:" + std::to_string(near_sim.port()), "--search", "1500"},
                    dir.path(), unattended(DEV_NULL));
    EXPECT_EQ(t.wait_exit(), 0) << t.output();
    // Each simulator names the address it answers from.
    for (const char* sender : {"10.77.0.1", "10.77.0.2"}) {
        std::string line = std::string("\n") + sender + " TAVREL-SIM " + sender + ":" +
                           std::to_string(near_sim.port()) + "\n";
        EXPECT_NE(t.output().find(line), std::string::npos) << line << t.output();
    }
    EXPECT_TRUE(far_sim.wait_event("search from 10.77.0.1:"));
    EXPECT_EQ(near_sim.received(), (std::vector<std::string>{"VORTEQKR420,00\r"}));
    EXPECT_FALSE(dir.exists("tavrel.ini"));
}

TEST(Search, NoAnswerGivesItsCode) {
    REQUIRE_PRIVATE_NETNS();
    TempDir dir;
    auto start = std::chrono::steady_clock::now();
    PipedTerminal t({"-s:127.0.0.1", "-p:4999", "--search", "300"}, dir.path(),
                    unattended(DEV_NULL));
    EXPECT_EQ(t.wait_exit(), 7) << t.output();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

} // namespace
