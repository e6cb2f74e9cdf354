// Bad input end to end: over-long and numerous options, prompt lines of ten
// thousand characters, names over every field's limit, settings files with
// 10 MB tokens and NUL bytes, scripts with ten thousand labels or a line of
// 1 MB, and control sequences and invalid UTF-8 from strangers. Each has a
// clear outcome, and the terminal goes on serving afterwards (the suite also
// runs under AddressSanitizer, which turns any memory error into a failure).
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

#include "session.h"

using namespace e2e;

namespace {

// The terminal against a simulator that echoes nothing, in a directory whose
// settings name PROG.BIN as the program (or hold `ini`).
SessionSetup bad_input_setup(const std::string& ini = "FPROG.BIN\n") {
    SessionSetup setup;
    setup.ini = ini;
    return setup;
}

std::string digits(size_t n) {
    std::string s;
    while (s.size() < n) s += "0123456789abcdef";
    return s.substr(0, n);
}

// ------------------------------------------------------------------ options

TEST(BadInput, OverlongServerIsIgnoredAndTheEarlierOneKept) {
    TempDir dir;
    Sim sim({"--no-echo"});
    Terminal t(sim.terminal_args({"-s:" + std::string(200, 'h')}), dir.path());
    ASSERT_TRUE(t.wait_for("Server address longer than 127 characters ignored\r\n"));
    ASSERT_TRUE(t.wait_for("[UDP]Connect to 127.0.0.1:" + std::to_string(sim.port())));
    t.type("k");
    ASSERT_TRUE(sim.wait_received(1));
    EXPECT_EQ(sim.received()[0], "k");
    EXPECT_NE(dir.read("tavrel.ini").find("S127.0.0.1\n"), std::string::npos);
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(BadInput, PortOfTenThousandDigitsIsRefused) {
    TempDir dir;
    Terminal t({"-s:127.0.0.1", "-p:" + std::string(10000, '9')}, dir.path());
    // No port: the line names the option, nothing is written or sent.
    EXPECT_EQ(t.wait_exit(), 1);
    EXPECT_NE(t.screen().find("tavrel: the port must be a number from 1 to 65535: -p:999"),
              std::string::npos);
    EXPECT_FALSE(dir.exists("tavrel.ini"));
}

TEST(BadInput, AThousandArguments) {
    TempDir dir;
    Sim sim({"--no-echo"});
    std::vector<std::string> args;
    for (int i = 0; i < 333; ++i) {
        auto some = sim.terminal_args();
        args.insert(args.end(), some.begin(), some.end());
        args.push_back("-uword" + std::to_string(i)); // 'u' without 's': skipped
    }
    args.push_back("/p:" + std::to_string(sim.port()));
    ASSERT_EQ(args.size(), 1000u);
    {
        Terminal t(args, dir.path());
        ASSERT_TRUE(t.wait_for("[UDP]Connect to 127.0.0.1:" + std::to_string(sim.port())));
        t.type("k");
        ASSERT_TRUE(sim.wait_received(1));
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0);
    }
    // The thousandth an unknown option: the usage text and exit code 1.
    args.back() = "-q";
    Terminal t(args, dir.path());
    EXPECT_EQ(t.wait_exit(), 1);
    EXPECT_NE(t.screen().find("usage: client"), std::string::npos);
}

// ------------------------------------------------------------ prompt lines

// The prompt keeps the first 255 characters of a longer line (the rest is
// neither echoed nor stored) and carries out what it kept.
TEST(BadInput, PromptLinesOfTenThousandCharacters) {
    LinkedSession s(bad_input_setup());
    size_t before = s.sim.received().size();
    s.prompt("/senddata " + std::string(9990, 'x'), {"\n"});
    ASSERT_TRUE(eventually([&] { return s.sent_since(before).size() == 1; }));
    EXPECT_EQ(s.sent_since(before)[0], std::string(245, 'x'));

    s.prompt("/sendhex " + digits(1000), {"\n"});
    ASSERT_TRUE(eventually([&] { return s.sent_since(before).size() == 2; }));
    std::string bytes = s.sent_since(before)[1];
    EXPECT_EQ(bytes.size(), 123u); // the first 246 digits, in pairs
    EXPECT_EQ(hex(bytes), digits(246));

    s.prompt("F" + std::string(9999, 'n'),
             {"[CMD Error: file name over 119 characters.]",
              "When Press F8/F9/F10 will auto download the file:PROG.BIN\x1b[49m\r\n"});
    s.prompt("Q" + std::string(9999, 'q'), {"Unknown command"});
    s.prompt("P" + std::string(9999, 'd'), {"Current work directory=\"" + s.dir.path() + "\""});
    EXPECT_EQ(s.terminal->screen().find(std::string(256, 'x')), std::string::npos);
    EXPECT_EQ(s.terminal->screen().find(std::string(256, 'q')), std::string::npos);
    s.expect_serving();
}

// ------------------------------------------------------------- field limits

TEST(BadInput, NamesOverEveryFieldsLimit) {
    LinkedSession s(bad_input_setup());
    size_t before = s.sim.received().size();
    const std::string kept = "When Press F8/F9/F10 will auto download the file:PROG.BIN";
    // At the prompt, in its colours: the background is off for the line feed.
    const std::string kept_at_prompt = kept + "\x1b[49m\r\n";

    // F2: the program name field holds 119 characters.
    s.answer(keys::f(2), {"Input filename:"});
    s.answer(std::string(200, 'n') + ".bin\r",
             {"File name longer than 119 characters ignored", kept + "\r\n"});

    // The prompt's F and /load.
    s.prompt("F" + std::string(130, 'n'),
             {"[CMD Error: file name over 119 characters.]", kept_at_prompt});
    s.prompt("/load " + std::string(150, 'l'), {"[CMD Error: file name over 119 characters.]"});

    // Alt+F2: an entry holds 19 characters; typing stops being taken there.
    s.answer(keys::alt_f(2), {"Input filename 1("});
    s.answer(std::string(100, 'a') + "\r", {"Input filename 2("});
    s.answer("\r", {"these file(s): " + std::string(19, 'a') + "\r\n\r"});

    // F6: a word over 19 characters is refused and the entry asked again.
    s.answer(keys::f(6), {"Input parameters 1("});
    s.answer(std::string(50, 'p') + " ",
             {"Parameter longer than 19 characters ignored", "Input parameters 1("});
    s.answer("ok ,\r", {"the command is:PROG.BIN ok\r\n\r"});

    // The editor writes the file after its last line is on the screen.
    const std::string expected = "FPROG.BIN Aok \nX" + std::string(19, 'a') + " \n";
    EXPECT_TRUE(eventually([&] {
        return s.dir.read("tavrel.ini").find(expected) != std::string::npos;
    })) << s.dir.read("tavrel.ini");

    // Alt+E: the name is refused, so the download asks again; no name then
    // sends the "no file" packet.
    s.answer(keys::alt('e'), {"Input filename:"});
    s.answer(std::string(300, 'e') + "\r",
             {"File name longer than 119 characters:", "Input filename:"});
    std::this_thread::sleep_for(300ms); // the download's prompt holds the keyboard by now
    s.answer("\r", {"Cannot open file:"}, 10000ms);
    ASSERT_TRUE(eventually([&] { return !s.sent_since(before).empty(); }));
    auto sent = s.sent_since(before);
    ASSERT_EQ(sent.size(), 1u) << "only the \"no file\" packet";
    EXPECT_EQ(sent[0].size(), 260u);
    s.expect_serving();
}

// A working directory deeper than the field (258 characters) is shown as
// empty rather than cut.
TEST(BadInput, WorkingDirectoryDeeperThanItsField) {
    LinkedSession s(bad_input_setup());
    const std::string a(200, 'a'), b(200, 'b');
    ASSERT_EQ(mkdir((s.dir.path() + "/" + a).c_str(), 0700), 0);
    ASSERT_EQ(mkdir((s.dir.path() + "/" + a + "/" + b).c_str(), 0700), 0);
    s.prompt("P" + a, {"Current work directory=\"" + s.dir.path() + "/" + a + "\""});
    s.prompt("P" + b, {"Current work directory=\"\""});
    s.expect_serving();
}

// A name typed with a blank cannot be one token of the settings file: it is
// not written, so a reload never takes its pieces for other settings (here
// "p.bin" for the port, which would make it 0).
TEST(BadInput, ProgramNameWithABlankIsNotWritten) {
    LinkedSession s(bad_input_setup());
    s.answer(keys::f(2), {"Input filename:"});
    s.answer("my p.bin\r", {"auto download the file:my p.bin\r\n",
                            "Not stored in tavrel.ini (it holds a blank):my p.bin\r\n"});
    // The line is printed while the file is being written: wait for the end.
    const std::string written = "P" + std::to_string(s.sim.port()) + " S127.0.0.1\n\n\nw25\n";
    EXPECT_TRUE(eventually([&] { return s.dir.read("tavrel.ini") == written; }))
        << s.dir.read("tavrel.ini");
    s.prompt("P", {"AutoRun:my p.bin"}); // the reload keeps it in memory
    size_t mark = s.terminal->mark();
    s.sim.command("drop"); // the link is set up again with the port read back
    ASSERT_TRUE(s.terminal->wait_for("Try to connect again...", WAIT, mark));
    ASSERT_TRUE(s.terminal->wait_for("[UDP]Connect to 127.0.0.1:" + std::to_string(s.sim.port()),
                                     WAIT, mark));
    s.expect_serving();
}

// ---------------------------------------------------------- settings files

TEST(BadInput, SettingsFileWithTenMegabyteTokensAndNulBytes) {
    const std::string huge(10u << 20, 'x');
    std::string ini = "F" + huge + " FPROG.BIN A" + huge + std::string(" A\0bad Aok X", 12) +
                      std::string(100, 'y') + std::string(" Xa.bin W\0 S", 12) +
                      std::string(200, 's') + "\n";
    LinkedSession s(bad_input_setup(ini));
    std::string screen = s.terminal->screen();
    EXPECT_NE(screen.find("AutoRun:PROG.BIN ok\r\n\rAutodownload files: a.bin\r\n\r"),
              std::string::npos);
    // The options changed the settings, so the file was written anew: short.
    EXPECT_EQ(s.dir.read("tavrel.ini"),
              "P" + std::to_string(s.sim.port()) + " S127.0.0.1\nFPROG.BIN Aok \nXa.bin \nw25\n");
    s.expect_serving();
}

// ------------------------------------------------------------------ scripts

TEST(BadInput, ScriptsWithTenThousandLabelsOrALineOfOneMegabyte) {
    LinkedSession s(bad_input_setup());
    std::string labels = "//I:n=2\n";
    for (int i = 0; i < 10000; ++i) labels += "//L:l" + std::to_string(i) + "\n";
    labels += "/senddata pass\n//G:l9999\n//G:l3,n\n/senddata done\n";
    s.dir.write("labels.F4", labels);
    // A line is 100 characters at most: the rest of a longer one is lines of
    // its own (here free text).
    s.dir.write("big.F4", "/senddata " + std::string(1u << 20, 'a') + "\n/senddata end\n");

    size_t before = s.sim.received().size();
    s.prompt("/run labels.F4", {"\n"}, 60000ms);
    ASSERT_TRUE(eventually([&] { return s.sent_since(before).size() >= 3; }, 30000ms));
    EXPECT_EQ(s.sent_since(before), (std::vector<std::string>{"pass", "pass", "done"}));

    before = s.sim.received().size();
    s.prompt("/run big.F4", {"\n"}, 60000ms);
    ASSERT_TRUE(eventually([&] { return s.sent_since(before).size() >= 2; }, 60000ms));
    EXPECT_EQ(s.sent_since(before), (std::vector<std::string>{std::string(90, 'a'), "end"}));
    s.expect_serving();
}

// -------------------------------------------------------------- strangers

const std::string HOSTILE = "a\x1b]0;owned\x07\xc2\x9b"
                            "2J\xc2\x9d"
                            "52;c;eA==\x07\xff\xfe\xc3(\xe2\x82";
const std::string HOSTILE_SHOWN = "a^[]0;owned^GM-^[2JM-^]52;c;eA==^GM-^?M-~M-C(M-bM-^B";

TEST(BadInput, ControlSequencesAndInvalidUtf8OnPort23) {
    if (!in_private_netns()) GTEST_SKIP() << "needs a private network namespace";
    LinkedSession s(bad_input_setup());
    size_t mark = s.terminal->mark();
    UdpPeer stranger;
    stranger.send_to("127.0.0.1", 23, HOSTILE);
    EXPECT_TRUE(s.terminal->wait_for("\x1b[0;33m" + HOSTILE_SHOWN + "\x1b[0m", WAIT, mark))
        << hex(s.terminal->screen_since(mark));
    s.expect_serving();
}

TEST(BadInput, ControlSequencesAndInvalidUtf8OnTheReplySocket) {
    if (!in_private_netns()) GTEST_SKIP() << "needs a private network namespace";
    TempDir dir;
    Sim sim({"--no-echo"});
    Terminal t(sim.terminal_args({"-l"}), dir.path());
    // The title comes before the reply socket is bound; this line after it.
    ASSERT_TRUE(t.wait_for("Talking to the controller"));
    size_t mark = t.mark();
    UdpPeer stranger;
    stranger.send_to("127.0.0.1", 54321, HOSTILE);
    EXPECT_TRUE(
        t.wait_for("Receive From:127.0.0.1\r\n\x1b[0;32m" + HOSTILE_SHOWN + "\x1b[0m", WAIT, mark))
        << hex(t.screen_since(mark));
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

} // namespace
