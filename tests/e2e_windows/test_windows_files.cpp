// Files and directories of tavrel.exe under wine: an F4 script with a loop,
// a script that cannot open itself while it runs (the system refuses the
// second open), the settings file written with CR LF and read back, a
// read-only settings file left as it is, and Alt+P to another drive and
// back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "windows_session.h"

using namespace e2e;

namespace {

using Datagrams = std::vector<std::string>;

TEST(WindowsFiles, F4RunsTheScriptWithALoop) {
    WindowsSession s({"--no-echo"},
                     {{"tavrel.F4", "; three times x, then done\r\n"
                                    "//I:n=3\r\n//L:top\r\n/senddata x\r\n//G:top,n\r\n"
                                    "/sendcmd done\r\n"}});
    size_t before = s.sim.received().size();
    s.terminal->type(keys::f(4));
    EXPECT_EQ(s.sent_from(before), (Datagrams{"x", "x", "x", "done", "\r"}));
}

TEST(WindowsFiles, ARunningScriptCannotBeOpenedAgain) {
    // The script runs itself: its file is held without sharing, so the
    // second open fails with the open message and the first run goes on.
    WindowsSession s({"--no-echo"},
                     {{"tavrel.F4", "/senddata a\r\n/run tavrel.F4\r\n/senddata b\r\n"}});
    size_t before = s.sim.received().size();
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::f(4));
    EXPECT_EQ(s.sent_from(before), (Datagrams{"a", "b"}));
    std::string screen = s.terminal->screen_since(mark);
    EXPECT_NE(screen.find("Can not open the file : tavrel.F4"), std::string::npos) << screen;
    // Red on grey.
    EXPECT_NE(screen.find("\x1b[31m\x1b[47m"), std::string::npos) << screen;
}

TEST(WindowsFiles, SettingsFileIsWrittenWithCrLfAndReadBack) {
    TempDir dir;
    Sim sim({"--no-echo"});
    {
        // -p and -s change the settings: the file is written at start.
        Terminal t(sim.terminal_args(), dir.path());
        ASSERT_TRUE(t.wait_for(connect_title("127.0.0.1", sim.port()), WINE_START)) << t.screen();
        t.type(keys::alt('x'));
        ASSERT_EQ(t.wait_exit(WINE_STEP), 0);
    }
    EXPECT_EQ(dir.read("tavrel.ini"),
              "P" + std::to_string(sim.port()) + " S127.0.0.1\r\nF \r\n\r\nw25\r\n");
    // Without options the file gives the server and port back.
    Terminal again({}, dir.path());
    ASSERT_TRUE(again.wait_for(connect_title("127.0.0.1", sim.port()), WINE_START))
        << again.screen();
    again.type("q");
    EXPECT_TRUE(sim.wait_received(1, WINE_STEP));
    EXPECT_EQ(sim.received()[0], "q");
    again.type(keys::alt('x'));
    EXPECT_EQ(again.wait_exit(WINE_STEP), 0);
}

// A read-only tavrel.ini (wine: no write bit) is refused in one line and
// kept as it was; the settings of the options stay in memory.
TEST(WindowsFiles, ReadOnlySettingsFileIsNotReplaced) {
    TempDir dir;
    Sim sim({"--no-echo"});
    const std::string before = "FKEPT.BIN \r\n";
    dir.write("tavrel.ini", before);
    ASSERT_EQ(chmod(dir.file("tavrel.ini").c_str(), 0444), 0);
    Terminal t(sim.terminal_args(), dir.path()); // -p and -s: the file would be written
    ASSERT_TRUE(t.wait_for(connect_title("127.0.0.1", sim.port()), WINE_START)) << t.screen();
    EXPECT_TRUE(t.wait_for("Can not write the settings file tavrel.ini: ", WINE_STEP))
        << t.screen();
    t.type("q");
    EXPECT_TRUE(sim.wait_received(1, WINE_STEP)); // the link uses the options
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(WINE_STEP), 0);
    EXPECT_EQ(dir.read("tavrel.ini"), before);
}

TEST(WindowsFiles, AltPChangesToAnotherDriveAndBack) {
    WindowsSession s;
    const std::string here = windows_path(s.dir.path());
    size_t mark = s.terminal->mark();
    // C: is wine's own drive; d:\dir makes the drive current, then enters dir.
    s.terminal->type(keys::alt('p'));
    ASSERT_TRUE(s.terminal->wait_for("New path=", WINE_STEP, mark));
    s.terminal->type("c:\\windows\r");
    ASSERT_TRUE(s.terminal->wait_for("Current work directory=\"C:\\windows\"", WINE_STEP, mark))
        << s.terminal->screen_since(mark);
    EXPECT_TRUE(s.terminal->wait_for(connect_title("127.0.0.1", s.sim.port()) + "C:\\windows\x07",
                                     WINE_STEP, mark));
    // Back to this directory on drive Z:, and its settings are read again.
    s.dir.write("tavrel.ini", "FBACK.BIN \r\n");
    mark = s.terminal->mark();
    s.terminal->type(keys::alt('p'));
    ASSERT_TRUE(s.terminal->wait_for("New path=", WINE_STEP, mark));
    s.terminal->type("z:" + here.substr(2) + "\r");
    ASSERT_TRUE(s.terminal->wait_for("Current work directory=\"" + here + "\"", WINE_STEP, mark))
        << s.terminal->screen_since(mark);
    EXPECT_TRUE(s.terminal->wait_for("AutoRun:BACK.BIN", WINE_STEP, mark));
    // A drive letter alone: that drive becomes current.
    mark = s.terminal->mark();
    s.terminal->type(keys::alt('p'));
    ASSERT_TRUE(s.terminal->wait_for("New path=", WINE_STEP, mark));
    s.terminal->type("c:\r");
    EXPECT_TRUE(s.terminal->wait_for("Current work directory=\"C:\\", WINE_STEP, mark))
        << s.terminal->screen_since(mark);
}

} // namespace
