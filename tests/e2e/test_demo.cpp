// The demo of the README: its sample script sends what it says, F8 downloads
// the sample program its settings name and the simulator runs it, Alt+E
// downloads a file at once, and the demo leaves no process behind, whether it
// ends with Alt+X or with Ctrl+C.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "session.h"

using namespace e2e;

namespace {

// Reads a file of the source tree whole and in binary; a file that cannot be opened gives an empty
// string, which the callers' comparisons then show.
std::string source_file(const std::string& path) {
    std::ifstream in(std::string(TAVREL_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Demo, SampleScriptSendsWhatItSaysAndTheControllerKnowsEveryLine) {
    LinkedSession s({}, {}, [](const TempDir& d) {
        d.write("tavrel.F4", source_file("scripts/demo-files/tavrel.F4"));
    });
    size_t first = s.sim.received().size();
    size_t m = s.terminal->mark();
    s.terminal->type(keys::f(4));
    std::vector<std::string> sent = s.sent_from(first);
    // Each word, the space between words and the line's ending carriage return go out as datagrams
    // of their own, so the script's line "date 06/05/2009" becomes four datagrams.
    std::vector<std::string> expected = {"date", " ", "06/05/2009", "\r", "run", "\r"};
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(s.terminal->wait_for("Date set to 2009-06-05", WAIT, m));
    EXPECT_TRUE(s.terminal->wait_for("run: acknowledged", WAIT, m));
    EXPECT_TRUE(s.terminal->wait_for("[n=2]", WAIT, m));
    // The simulator answers a line it does not understand with "?", so any "?" line since the mark
    // means a datagram was misread.
    EXPECT_EQ(s.terminal->screen_since(m).find("?\r\n"), std::string::npos)
        << "the simulator did not understand a line";
    // The script's own words name what it sends.
    std::string script = source_file("scripts/demo-files/tavrel.F4");
    for (const char* said : {"date 06/05/2009", "Date set to 2009-06-05", "run: acknowledged"})
        EXPECT_NE(script.find(said), std::string::npos) << said;
}

// Processes whose session is `sid` (the demo's pseudo-terminal session).
std::vector<int> session_members(int sid) {
    std::vector<int> found;
    DIR* d = opendir("/proc");
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
        std::string stat;
        std::getline(in, stat);
        // The command name in parentheses may itself hold spaces or ')', so the last ')' is found
        // and the two characters ") " after it are skipped before the fields state, ppid, pgrp and
        // session are read.
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        int ppid, pgrp, session;
        rest >> state >> ppid >> pgrp >> session;
        // Zombies are left out: they have ended and only wait to be reaped, so they must not count
        // as processes left behind.
        if (session == sid && state != "Z") found.push_back(pid);
    }
    closedir(d);
    return found;
}

// The demo script under a pseudo-terminal of its own.
class DemoRun {
  public:
    DemoRun() {
        struct winsize size = {40, 120, 0, 0};
        // forkpty makes the child the leader of a new session, so the child's pid is also the
        // session id that session_members and sid() use; the screen is 40 rows by 120 columns.
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            std::string bin = TAVREL_BIN;
            // The demo is given the directory of the built binary: a TAVREL_BIN of "/build/tavrel"
            // gives "/build".
            setenv("TAVREL_DEMO_BIN", bin.substr(0, bin.rfind('/')).c_str(), 1);
            setenv("TERM", "xterm", 1);
            std::string demo = std::string(TAVREL_SOURCE_DIR) + "/scripts/demo";
            execl(demo.c_str(), demo.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails; _exit keeps the child from running the test's own code
            // and exit handlers.
            _exit(127);
        }
        // The reader appends everything the pseudo-terminal prints to out_ under lock_, and stops
        // once read returns zero or an error.
        reader_ = std::thread([this] {
            char buffer[4096];
            for (;;) {
                ssize_t n = read(master_, buffer, sizeof buffer);
                if (n <= 0) return;
                std::lock_guard<std::mutex> g(lock_);
                out_.append(buffer, static_cast<size_t>(n));
            }
        });
    }
    ~DemoRun() {
        // Every process in the demo's session is killed first, so waitpid on the script cannot
        // wait on a process that is still running.
        for (int pid : session_members(pid_)) kill(pid, SIGKILL);
        // ended() may already have reaped the script, and a second waitpid on the same pid would
        // fail.
        if (!reaped_) waitpid(pid_, nullptr, 0);
        close(master_);
        reader_.join();
        // The demo names its scratch directory as it ends; it is removed here.
        const std::string heading = "Scratch directory: /tmp/tavrel-demo-";
        size_t at = out_.find(heading);
        if (at != std::string::npos) {
            // 19 is the length of "Scratch directory: ", so the path taken runs from
            // "/tmp/tavrel-demo-" to the end of that line.
            std::string dir = out_.substr(at + 19, out_.find_first_of("\r\n", at) - at - 19);
            // A path holding a single quote would end the quoted shell word early, so such a path
            // is not removed.
            if (dir.find('\'') == std::string::npos) {
                int ignored = std::system(("rm -rf '" + dir + "'").c_str());
                (void)ignored;
            }
        }
    }
    void type(const std::string& bytes) {
        ssize_t ignored = write(master_, bytes.data(), bytes.size());
        (void)ignored;
    }
    std::string screen() {
        std::lock_guard<std::mutex> g(lock_);
        return out_;
    }
    bool wait_for(const std::string& text) {
        return eventually([&] { return screen().find(text) != std::string::npos; }, 20000ms);
    }
    // The script's exit status once it has ended.
    bool ended() {
        if (reaped_) return true;
        int status;
        // With WNOHANG, waitpid returns 0 while the script still runs, and the script counts as
        // ended only when its own pid comes back.
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        reaped_ = true;
        return true;
    }
    int sid() const { return pid_; }

  private:
    int pid_ = -1;
    int master_ = -1;
    bool reaped_ = false;
    std::mutex lock_;
    std::string out_;
    std::thread reader_;
};

// The directory the demo's hint lines name ("F4    runs DIR/tavrel.F4").
std::string scratch_dir(const std::string& screen) {
    const std::string before = "runs /tmp/tavrel-demo-", after = "/tavrel.F4";
    size_t at = screen.find(before);
    if (at == std::string::npos) return "";
    // Skips "runs ", so the directory starts at "/tmp/tavrel-demo-" and ends just before
    // "/tavrel.F4".
    at += 5;
    size_t end = screen.find(after, at);
    return end == std::string::npos ? "" : screen.substr(at, end - at);
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Demo, F8DownloadsTheSampleProgramAndTheSimulatorRunsIt) {
    DemoRun demo;
    ASSERT_TRUE(demo.wait_for("Alt+X quits, F1 lists the keys.")) << demo.screen();
    std::string hints = demo.screen();
    EXPECT_NE(hints.find("F8    downloads sample.prg"), std::string::npos) << hints;
    std::string dir = scratch_dir(hints);
    ASSERT_NE(dir, "") << hints;
    std::string sample = source_file("scripts/demo-files/sample.prg");
    ASSERT_NE(sample, "");

    demo.type(keys::f(8));
    EXPECT_TRUE(demo.wait_for("run: sample.prg fast 3")) << demo.screen();
    EXPECT_TRUE(demo.wait_for("run: sample.prg ended")) << demo.screen();
    std::string screen = demo.screen();
    EXPECT_NE(screen.find("Loaded sample.prg (" + std::to_string(sample.size()) + " bytes)"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Hello from sample.prg"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Parameters: fast 3"), std::string::npos) << screen;
    // The simulator saves what it downloads under the scratch directory's controller subdirectory,
    // so the file there must match the sample byte for byte.
    EXPECT_EQ(file_bytes(dir + "/controller/sample.prg"), sample);

    // Alt+E: the simulator is ready for a file without a load command.
    demo.type(keys::alt('e'));
    // The search starts where the F8 screen ended, so an "Input filename:" shown during the F8
    // transfer does not count.
    ASSERT_TRUE(eventually([&] {
        std::string now = demo.screen();
        return now.find("Input filename:", screen.size()) != std::string::npos;
    }));
    demo.type("hello.txt\r");
    EXPECT_TRUE(demo.wait_for("Loaded hello.txt (")) << demo.screen();
    EXPECT_EQ(file_bytes(dir + "/controller/hello.txt"), file_bytes(dir + "/hello.txt"));
    EXPECT_EQ(demo.screen().find("instead of ACK"), std::string::npos) << demo.screen();

    demo.type(keys::alt('x'));
    EXPECT_TRUE(eventually([&] { return demo.ended(); }));
}

TEST(Demo, NoProcessIsLeftBehind) {
    const struct {
        const char* way;
        std::string keys;
    } table[] = {
        {"Alt+X", keys::alt('x')},
        {"Ctrl+C", "\x03"},
    };
    for (const auto& row : table) {
        DemoRun demo;
        ASSERT_TRUE(demo.wait_for("Alt+X quits, F1 lists the keys.")) << demo.screen();
        EXPECT_GE(session_members(demo.sid()).size(), 3u) << "script, simulator and terminal";
        demo.type(row.keys);
        EXPECT_TRUE(eventually([&] { return demo.ended(); })) << row.way;
        // Once the script has ended, its helpers must end too; the session is polled until it is
        // empty.
        EXPECT_TRUE(eventually([&] { return session_members(demo.sid()).empty(); }))
            << row.way << ": " << session_members(demo.sid()).size() << " left";
        // Both ways of ending print the scratch directory, which the destructor reads to remove
        // it.
        EXPECT_TRUE(demo.wait_for("Scratch directory: ")) << row.way;
    }
}

} // namespace
