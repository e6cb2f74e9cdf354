// The settings file end to end: written at start by -p/-s (and not by -x or
// -us), the three editors writing it, and Alt+P taking another directory's
// settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "harness.h"

using namespace e2e;

namespace {

// The screen without colours, titles and carriage returns.
std::string plain(const std::string& screen) {
    std::string out;
    for (size_t i = 0; i < screen.size(); ++i) {
        char c = screen[i];
        if (c == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
            i += 2;
            while (i < screen.size() && !(screen[i] >= '@' && screen[i] <= '~')) ++i;
        } else if (c == '\x1b' && i + 1 < screen.size() && screen[i + 1] == ']') {
            while (i < screen.size() && screen[i] != '\x07') ++i;
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

bool wait_plain(Terminal& t, const std::string& text, size_t from = 0) {
    return eventually([&] { return plain(t.screen_since(from)).find(text) != std::string::npos; });
}

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

std::string loopback_file(int port, const std::string& rest = "F \n\nw25\n") {
    return "P" + std::to_string(port) + " S127.0.0.1\n" + rest;
}

TEST(SettingsE2E, StartUpWritesTheFileOnlyForPortAndServer) {
    struct Row {
        std::string name;
        std::string before; // "" for no file
        std::vector<std::string> args;
        int exit_code;     // -1: still running after start-up
        std::string after; // "" for no file
    };
    const int port = 45001; // nobody listens there, and nothing is typed
    const std::string p = std::to_string(port);
    const std::string kept = loopback_file(port, "FKEEP.EXE A1 \nXk.bin \nw30\n");
    const Row table[] = {
        {"-s and -p write", "", {"-s:127.0.0.1", "-p:" + p}, -1, loopback_file(port)},
        {"-p over a file keeps the rest",
         kept,
         {"-p:45002"},
         -1,
         loopback_file(45002, "FKEEP.EXE A1 \nXk.bin \nw30\n")},
        {"-us then -s: port 57188 written", "", {"-us", "-s:127.0.0.1"}, -1, loopback_file(57188)},
        {"-x after them writes nothing", "", {"-s:127.0.0.1", "-p:" + p, "-x"}, 1, ""},
        {"-x leaves a file alone",
         "S127.0.0.1   P" + p,
         {"-p:45002", "-x"},
         1,
         "S127.0.0.1   P" + p},
        {"an unknown option alone writes nothing",
         "S127.0.0.1   P" + p,
         {"-Q"},
         1,
         "S127.0.0.1   P" + p},
        {"a file without options is not rewritten",
         "S127.0.0.1   P" + p,
         {},
         -1,
         "S127.0.0.1   P" + p},
    };
    std::string left_out;
    for (const Row& row : table) {
        // -us names the broadcast server (a later -s: replaces it, but the
        // program is not run with it outside the test's own namespace).
        bool broadcast_option =
            std::find(row.args.begin(), row.args.end(), "-us") != row.args.end();
        if (broadcast_option && !in_private_netns()) {
            left_out += " \"" + row.name + "\"";
            continue;
        }
        TempDir dir;
        if (!row.before.empty()) dir.write("tavrel.ini", row.before);
        Terminal t(row.args, dir.path());
        if (row.exit_code >= 0) {
            EXPECT_EQ(t.wait_exit(), row.exit_code) << row.name;
        } else {
            ASSERT_TRUE(t.wait_for("[Begin Key Thread...]")) << row.name;
            t.type(keys::alt('x'));
            EXPECT_EQ(t.wait_exit(), 0) << row.name;
        }
        EXPECT_EQ(dir.exists("tavrel.ini"), !row.after.empty()) << row.name;
        if (!row.after.empty()) {
            EXPECT_EQ(dir.read("tavrel.ini"), row.after) << row.name;
        }
    }
    // The rows that could not run here make the test a skip, not a pass.
    if (!left_out.empty()) GTEST_SKIP() << "needs a private network namespace:" << left_out;
}

TEST(SettingsE2E, StartUpShowsTheSettingsAndTheDirectory) {
    TempDir dir;
    Sim sim({"--no-echo"});
    dir.write("tavrel.ini", loopback_file(sim.port(), "FKEEP.EXE A1 A2 \nXk.bin \nw25\n"));
    Terminal t({}, dir.path());
    ASSERT_TRUE(wait_plain(
        t, "\nAutoRun:KEEP.EXE 1 2\nAutodownload files: k.bin\n\nCurrent work directory=\"" +
               real_path(dir.path()) + "\"\n"));
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

// -us alone must not rewrite the file. It points the link at the broadcast
// address, so it runs only inside the test's private network namespace.
TEST(SettingsE2E, BroadcastServerOptionWritesNothing) {
    if (!in_private_netns()) GTEST_SKIP() << "needs a private network namespace";
    TempDir dir;
    const std::string before = "S127.0.0.1   P45001";
    dir.write("tavrel.ini", before);
    Terminal t({"-us"}, dir.path());
    ASSERT_TRUE(t.wait_for("[UDP]Connect to 255.255.255.255:57188"));
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(dir.read("tavrel.ini"), before);
}

TEST(SettingsE2E, UnwritableFileIsReportedAndTheTerminalGoesOn) {
    TempDir dir;
    mkdir(dir.file("tavrel.ini").c_str(), 0755); // a directory in the file's place
    Sim sim;
    Terminal t(sim.terminal_args(), dir.path());
    ASSERT_TRUE(wait_plain(t, "Can not write the settings file tavrel.ini: Not a regular file\n"));
    ASSERT_TRUE(t.wait_for("[UDP]Connect to")); // keys typed before the link are lost
    t.type("z");
    ASSERT_TRUE(sim.wait_received(1));
    EXPECT_EQ(sim.received()[0], "z");
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(SettingsE2E, EditorsWriteTheFile) {
    TempDir dir;
    Sim sim({"--no-echo"});
    Terminal t(sim.terminal_args(), dir.path());
    ASSERT_TRUE(t.wait_for("[Begin Key Thread...]"));

    // F2: the name and extension of the typed path.
    size_t m = t.mark();
    t.type(keys::f(2));
    ASSERT_TRUE(wait_plain(t, "\nInput filename:", m));
    t.type("C:\\BIN\\PROG.EXE\r");
    ASSERT_TRUE(wait_plain(
        t, "C:\\BIN\\PROG.EXE\nWhen Press F8/F9/F10 will auto download the file:PROG.EXE\n", m));
    EXPECT_TRUE(eventually([&] {
        return dir.read("tavrel.ini") == loopback_file(sim.port(), "FPROG.EXE \n\nw25\n");
    }));

    // Alt+F2: two names, then '*'.
    m = t.mark();
    t.type(keys::alt_f(2));
    ASSERT_TRUE(wait_plain(t, "\nInput filename 1('*' or ',' or 'CR'to quit):", m));
    t.type("a.bin\r");
    ASSERT_TRUE(wait_plain(t, "\nInput filename 2('*' or ',' or 'CR'to quit):", m));
    t.type("b.bin\r");
    ASSERT_TRUE(wait_plain(t, "\nInput filename 3('*' or ',' or 'CR'to quit):", m));
    t.type("*\r");
    ASSERT_TRUE(
        wait_plain(t, "*\nWhen Press ALT_F9 will auto download these file(s): a.bin b.bin\n", m));
    EXPECT_TRUE(eventually([&] {
        return dir.read("tavrel.ini") ==
               loopback_file(sim.port(), "FPROG.EXE \nXa.bin Xb.bin \nw25\n");
    }));

    // F6: words without echo, several on one line.
    m = t.mark();
    t.type(keys::f(6));
    ASSERT_TRUE(wait_plain(t, "\nInput parameters 1('*'or ',' to quit):", m));
    t.type("1 2 ,\r");
    const std::string expected =
        "\nInput parameters 1('*'or ',' to quit):"
        "\nInput parameters 2('*'or ',' to quit):"
        "\nInput parameters 3('*'or ',' to quit):"
        "\nWhen Press F5/F8/F10 to run program, the command is:PROG.EXE 1 2\n";
    ASSERT_TRUE(wait_plain(t, expected, m));
    EXPECT_EQ(plain(t.screen_since(m)), expected); // nothing typed was echoed
    EXPECT_TRUE(eventually([&] {
        return dir.read("tavrel.ini") ==
               loopback_file(sim.port(), "FPROG.EXE A1 A2 \nXa.bin Xb.bin \nw25\n");
    }));

    // The Enter that ended the last word belongs to the editor: only what is
    // typed afterwards reaches the controller.
    t.type("q");
    ASSERT_TRUE(sim.wait_received(1));
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(sim.received(), std::vector<std::string>{"q"});
}

TEST(SettingsE2E, AltPTakesTheSettingsOfTheNewDirectory) {
    TempDir dir;
    Sim sim({"--no-echo"});
    const std::string other = dir.file("other");
    mkdir(other.c_str(), 0755);
    const std::string other_file = loopback_file(sim.port(), "Fother.exe A7 \nXz.bin \nw25\n");
    dir.write("other/tavrel.ini", other_file);
    Terminal t(sim.terminal_args(), dir.path());
    ASSERT_TRUE(t.wait_for("[Begin Key Thread...]"));
    const std::string home_file = dir.read("tavrel.ini");

    size_t m = t.mark();
    t.type(keys::alt('p'));
    ASSERT_TRUE(t.wait_for("New path=", WAIT, m));
    t.type("other\r");
    const std::string path = real_path(other);
    ASSERT_TRUE(t.wait_for("\x1b]0;[UDP]Connect to 127.0.0.1:" + std::to_string(sim.port()) +
                               " path=" + path + "\x07",
                           WAIT, m));
    ASSERT_TRUE(wait_plain(t,
                           "\nCurrent work directory=\"" + path +
                               "\"\n\nAutoRun:other.exe 7\nAutodownload files: z.bin\n",
                           m));

    // The editors now work on that directory's settings and file.
    m = t.mark();
    t.type(keys::f(6));
    ASSERT_TRUE(wait_plain(t, "\nInput parameters 1('*'or ',' to quit):", m));
    t.type("9 *\r");
    ASSERT_TRUE(wait_plain(t, "the command is:other.exe 9\n", m));
    EXPECT_TRUE(eventually([&] {
        return dir.read("other/tavrel.ini") ==
               loopback_file(sim.port(), "Fother.exe A9 \nXz.bin \nw25\n");
    }));
    EXPECT_EQ(dir.read("tavrel.ini"), home_file);
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

} // namespace
