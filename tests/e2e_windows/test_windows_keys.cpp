// tavrel.exe under wine: a long burst of typed keys is taken whole and in
// order, and keys from a pipe wait for their writer (a pipe of this machine,
// and cmd's own pipelines, with `type` into tavrel.exe and with --run).
#include <gtest/gtest.h>

#include "windows_session.h"

using namespace e2e;

namespace {

using Datagrams = std::vector<std::string>;

Datagrams one_per_byte(const std::string& keys) {
    Datagrams out;
    for (char c : keys) out.emplace_back(1, c);
    return out;
}

// The prompt keeps the first 255 characters of a longer line and carries it
// out; every key of the burst is read, and the next key goes to the
// controller.
TEST(WindowsKeys, PromptLineOfTenThousandCharactersIsTakenAndTheNextKeyGoesOut) {
    WindowsSession s;
    size_t before = s.sim.received().size();
    size_t mark = s.terminal->mark();
    s.terminal->type(keys::alt('c'));
    ASSERT_TRUE(s.terminal->wait_for("tavrelCmd:", WINE_STEP, mark));
    s.terminal->type("/senddata " + std::string(9990, 'x') + "\r");
    ASSERT_TRUE(s.sim.wait_received(before + 1, WINE_STEP)) << s.terminal->screen_since(mark);
    EXPECT_EQ(s.sim.received()[before], std::string(245, 'x'));
    EXPECT_EQ(s.sent_from(before + 1, "k"), Datagrams{});
    EXPECT_EQ(s.quit(), 0);
}

// Typed keys arrive in the order typed, however many wait at once.
TEST(WindowsKeys, BurstOfKeysKeepsItsOrder) {
    WindowsSession s;
    size_t before = s.sim.received().size();
    std::string burst;
    for (int i = 0; i < 300; ++i) burst += static_cast<char>('a' + i % 26);
    s.terminal->type(burst);
    EXPECT_EQ(s.sent_from(before), one_per_byte(burst));
    EXPECT_EQ(s.quit(), 0);
}

// The writer of the pipe types only once the link is up: the input has not
// ended before that.
TEST(WindowsPipedKeys, KeysFromAPipeWaitForTheirWriter) {
    TempDir dir;
    Sim sim({"--no-echo"});
    PipedTerminal t(sim.terminal_args(), dir.path(), false);
    ASSERT_TRUE(t.wait_for("Talking to the controller", WINE_START)) << t.output();
    EXPECT_TRUE(t.running()) << t.output();
    t.type("date 06/05/2009\r");
    ASSERT_TRUE(sim.wait_event("date 2009-06-05", WINE_STEP)) << t.output();
    t.type("run\r");
    ASSERT_TRUE(sim.wait_event("run run", WINE_STEP)) << t.output();
    t.close_input();
    EXPECT_EQ(t.wait_exit(WINE_STEP), 0) << t.output();
    EXPECT_EQ(sim.received(), one_per_byte("date 06/05/2009\rrun\r"));
}

// cmd's pipeline: `type keys.txt | tavrel.exe ...`, keys sent in order, then
// the end once the controller is quiet.
TEST(WindowsPipedKeys, TypeKeysFileIntoTavrelExe) {
    TempDir dir;
    Sim sim({"--no-echo"});
    const std::string keys = "date 06/05/2009\rrun\r";
    dir.write("keys.txt", keys);
    std::unique_ptr<Terminal> t;
    {
        CommandInstead command("wine cmd /c type keys.txt | " + windows_exe());
        t = std::make_unique<Terminal>(sim.terminal_args(), dir.path());
    }
    ASSERT_TRUE(sim.wait_event("run run", WINE_START)) << t->screen();
    EXPECT_EQ(t->wait_exit(WINE_STEP), 0) << t->screen();
    EXPECT_EQ(sim.received(), one_per_byte(keys));
}

// --run in a pipeline: keys piped in (the script's run takes none), the
// output to a file, which gets the line for machines. (Wine's findstr prints
// nothing, so the file stands for the next stage.)
TEST(WindowsPipedKeys, RunScriptInAPipeline) {
    TempDir dir;
    Sim sim({"--no-echo"});
    std::string program(1000, '\0');
    for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 7 + 3);
    dir.write("P.BIN", program);
    dir.write("deploy.F4", "/load P.BIN\n/sendcmd P.BIN\n");
    dir.write("keys.txt", "not for a script\r");
    std::unique_ptr<Terminal> t;
    {
        CommandInstead command("wine cmd /c type keys.txt | " + windows_exe() +
                               " -s:127.0.0.1 -p:" + std::to_string(sim.port()) +
                               " --run deploy.F4 > run.log");
        t = std::make_unique<Terminal>(std::vector<std::string>{}, dir.path());
    }
    EXPECT_EQ(t->wait_exit(WINE_START), 0) << t->screen();
    EXPECT_NE(dir.read("run.log").find("\ntransfer P.BIN size 1000 blocks 4 time "),
              std::string::npos)
        << dir.read("run.log");
    EXPECT_NE(dir.read("run.log").find(" ok\r\n"), std::string::npos) << dir.read("run.log");
    ASSERT_TRUE(sim.wait_event("run P.BIN", WINE_STEP)) << sim.events();
    EXPECT_EQ(sim.saved("P.BIN"), program);
}

} // namespace
