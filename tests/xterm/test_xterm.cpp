// tavrel in a real xterm as Debian ships it (no resources of the user's),
// under a virtual X server, with key events pressed through XTEST: the hot
// keys act, typed text goes to the controller, the screen shows what it
// should, and xterm's own Alt mode is put back at the end. An eight-bit
// xterm (+u8, the C locale) shows a stranger's C1 controls as text.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

using namespace e2e;

namespace {

pid_t spawn(const std::vector<std::string>& args, int keep_fd = -1) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        if (keep_fd != 3) dup2(null, 2);
        if (keep_fd >= 0) dup2(keep_fd, 3);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// True when the group id is mapped in this process's user namespace. xterm
// hands its pseudo-terminal to the tty group (5) and gives up when it cannot.
bool group_mapped(unsigned gid) {
    FILE* f = std::fopen("/proc/self/gid_map", "r");
    if (!f) return true; // no user namespaces: every group is there
    unsigned inside, outside, count;
    bool mapped = false;
    while (std::fscanf(f, "%u %u %u", &inside, &outside, &count) == 3)
        if (gid >= inside && gid - inside < count) mapped = true;
    std::fclose(f);
    return mapped;
}

bool have(const char* program) {
    std::string check = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(check.c_str()) == 0;
}

// A virtual X server on a display of its own, reached through its unix
// socket only.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                     fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() { stop(pid_); }
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

class Xterm : public ::testing::Test {
  public:
    void SetUp() override {
        if (!group_mapped(5))
            GTEST_SKIP() << "xterm cannot run in a user namespace without the tty group; "
                            "scripts/test runs this test in a leg of its own "
                            "(tests/xterm/in-netns-x makes a namespace that has it)";
        for (const char* p : {"Xvfb", "xterm", "xdotool"})
            ASSERT_TRUE(have(p)) << p << " is missing: scripts/install-deps installs it";
        display = std::make_unique<VirtualDisplay>();
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display->name().c_str(), 1);
        sim = std::make_unique<Sim>();
        dir.write("prog.bin", std::string(700, 'p'));
        dir.write("tavrel.F4", "/sendcmd date 06/05/2009\n");
        std::string home = dir.file("home");
        ASSERT_EQ(std::system(("mkdir -p '" + home + "' '" + dir.file("shots") + "'").c_str()), 0);
        setenv("HOME", home.c_str(), 1); // no resources of the user's
        std::string inside = "cd '" + dir.path() + "' && '" TAVREL_BIN "' -s:127.0.0.1 -p:" +
                             std::to_string(sim->port()) +
                             "; echo \"exit $?\" > status; stty raw -echo; exec cat -v > after";
        std::vector<std::string> command = {"xterm"};
        // Eight-bit: each byte 0x80..0x9F is a C1 control to this xterm.
        if (eight_bit()) command = {"env", "LC_ALL=C", "LANG=C", "xterm", "+u8"};
        command.insert(command.end(),
                       {"-geometry", "100x40+0+0", "-xrm",
                        "XTerm*printFileImmediate: " + dir.file("shots/screen"), "-xrm",
                        "XTerm*printOptsImmediate: 1", "-xrm", "XTerm*printAttributes: 0", "-xrm",
                        "XTerm*VT100.translations: #override Ctrl Shift <Key>F12: "
                        "print-immediate()",
                        "-e", "sh", "-c", inside});
        xterm = spawn(command);
        ASSERT_EQ(xdotool("search --sync --onlyvisible --class xterm"), 0);
        // No window manager: the keys go to the window under the pointer.
        ASSERT_EQ(xdotool("mousemove --sync 300 300"), 0);
        ASSERT_TRUE(wait_screen("Alt+X quits")) << screen();
    }
    void TearDown() override {
        stop(xterm);
        sim.reset();
        display.reset();
    }

    int xdotool(const std::string& args) {
        return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
    }
    void key(const std::string& names) { ASSERT_EQ(xdotool("key --delay 30 " + names), 0); }
    void type(const std::string& text) { ASSERT_EQ(xdotool("type --delay 30 '" + text + "'"), 0); }

    // The text on xterm's screen now, as xterm itself prints it.
    std::string screen() {
        std::string shots = dir.file("shots");
        std::system(("rm -f '" + shots + "'/screen*").c_str());
        if (xdotool("key ctrl+shift+F12") != 0) return "";
        std::string text;
        eventually([&] {
            DIR* d = opendir(shots.c_str());
            if (!d) return false;
            std::string name;
            while (dirent* e = readdir(d))
                if (std::string(e->d_name).rfind("screen", 0) == 0) name = e->d_name;
            closedir(d);
            if (name.empty()) return false;
            text = dir.read("shots/" + name);
            return !text.empty();
        });
        return text;
    }
    bool wait_screen(const std::string& text) {
        return eventually([&] { return screen().find(text) != std::string::npos; });
    }

    // Presses Ctrl+A as a marker and returns the datagrams from `first` up
    // to it: once it is in, everything pressed before has been acted on.
    std::vector<std::string> sent_from(size_t first) {
        size_t before = sim->received().size();
        key("ctrl+a");
        std::vector<std::string> got;
        eventually([&] {
            got = sim->received();
            for (size_t i = std::max(before, first); i < got.size(); ++i)
                if (got[i] == "\x01") {
                    got.resize(i);
                    return true;
                }
            return false;
        });
        if (got.size() < first) return {};
        return std::vector<std::string>(got.begin() + static_cast<long>(first), got.end());
    }

    // The window's title, as X has it.
    std::string title() {
        std::string text;
        FILE* p = popen("xdotool search --class xterm getwindowname 2>/dev/null", "r");
        if (!p) return text;
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, p)) text += chunk;
        pclose(p);
        return text;
    }

    virtual bool eight_bit() const { return false; }

    TempDir dir;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<Sim> sim;
    pid_t xterm = -1;
};

TEST_F(Xterm, HotKeysActTypedTextGoesOutAndAltModeIsPutBack) {
    // Each step: the keys, what reaches the controller, what the screen shows.
    const struct {
        const char* what;
        std::function<void(Xterm&)> press;
        std::vector<std::string> datagrams; // empty: not compared (downloads)
        const char* first;                  // the first datagram when not compared
        const char* on_screen;
    } steps[] = {
        {"typed text",
         [](Xterm& x) {
             x.type("hi");
             x.key("Return");
         },
         {"h", "i", "\r"},
         nullptr,
         "hi"},
        {"Alt+L and a line",
         [](Xterm& x) {
             x.key("alt+l");
             x.type("run");
             x.key("Return");
         },
         {"run\r"},
         nullptr,
         "run: acknowledged"},
        {"Alt+L back", [](Xterm& x) { x.key("alt+l"); }, {}, nullptr, "Back to normal mode."},
        {"F2",
         [](Xterm& x) {
             x.key("F2");
             x.type("prog.bin");
             x.key("Return");
         },
         {},
         nullptr,
         "will auto download the file:prog.bin"},
        {"F6",
         [](Xterm& x) {
             x.key("F6");
             x.type("p1 *");
             x.key("Return");
         },
         {},
         nullptr,
         "the command is:prog.bin p1"},
        {"F3", [](Xterm& x) { x.key("F3"); }, {"run\r"}, nullptr, "run: acknowledged"},
        {"F4",
         [](Xterm& x) { x.key("F4"); },
         {"date", " ", "06/05/2009", "\r"},
         nullptr,
         "date 06/05/2009"},
        {"F7 outside broadcast mode", [](Xterm& x) { x.key("F7"); }, {}, nullptr, nullptr},
        {"F9", [](Xterm& x) { x.key("F9"); }, {}, "LOAD\r", "[F9]"},
        {"F5", [](Xterm& x) { x.key("F5"); }, {"prog.bin p1\r"}, nullptr, "would run prog.bin p1"},
        {"F8", [](Xterm& x) { x.key("F8"); }, {}, "LOAD\r", "[F8]"},
        {"F10", [](Xterm& x) { x.key("F10"); }, {}, "LOADR\r", "[F10][ALT_F10]"},
        {"Alt+C",
         [](Xterm& x) {
             x.key("alt+c");
             x.type("/sendcmd hello");
             x.key("Return");
         },
         {"hello", "\r"},
         nullptr,
         "tavrelCmd:/sendcmd hello"},
    };
    int downloads = 0;
    for (const auto& step : steps) {
        size_t first = sim->received().size();
        step.press(*this);
        std::vector<std::string> got = sent_from(first);
        if (step.first) {
            ASSERT_FALSE(got.empty()) << step.what;
            EXPECT_EQ(got[0], step.first) << step.what;
            ++downloads;
            EXPECT_TRUE(sim->wait_event("saved prog.bin", WAIT, downloads)) << step.what;
        } else {
            EXPECT_EQ(got, step.datagrams) << step.what;
        }
        if (step.on_screen) {
            EXPECT_TRUE(wait_screen(step.on_screen)) << step.what << screen();
        }
        for (const std::string& d : got)
            EXPECT_EQ(d.find("\xc3"), std::string::npos) << step.what << ": an Alt key as text";
    }
    const char* shot = std::getenv("TAVREL_XTERM_SHOT");
    if (shot)
        std::system(("xwd -root -silent | convert xwd:- png:'" + std::string(shot) + "'").c_str());

    key("ctrl+F6");
    EXPECT_TRUE(eventually([&] { return screen().find("Alt+X quits") == std::string::npos; }))
        << "Ctrl+F6 clears the screen";

    key("alt+x");
    ASSERT_TRUE(eventually([&] { return dir.read("status") == "exit 0\n"; })) << "Alt+X quits";
    // The shell's cat now reads the keys: xterm's Alt mode is the one it had
    // before, so Alt+L is the eight-bit character again, not ESC l.
    key("alt+l");
    key("Return");
    EXPECT_TRUE(eventually([&] { return dir.read("after").find("M-CM-,") != std::string::npos; }))
        << hex(dir.read("after"));
    EXPECT_EQ(dir.read("after").find("^[l"), std::string::npos) << "meta-sends-escape left on";
}

class XtermEightBit : public Xterm {
  protected:
    bool eight_bit() const override { return true; }
};

// A datagram to port 23 whose bytes, read as UTF-8, are the characters
// U+009D and U+009C: to an eight-bit xterm they are OSC and ST, which would
// set the window's title. The terminal in the C locale shows each byte
// 0x80..0x9F as text instead.
TEST_F(XtermEightBit, StrangersC1BytesAreShownAsText) {
    sent_from(sim->received().size()); // the simulator learns the terminal's address
    std::string before = title();
    sim->command("p23 \\xc3\\x9d2;TITLE\\xc3\\x9c@end@");
    ASSERT_TRUE(wait_screen("@end@")) << screen();
    std::string shown = screen();
    EXPECT_NE(shown.find("M-^]2;TITLE"), std::string::npos) << shown;
    EXPECT_EQ(title().find("TITLE"), std::string::npos) << title();
    EXPECT_EQ(title(), before);
    key("alt+x");
    EXPECT_TRUE(eventually([&] { return dir.read("status") == "exit 0\n"; }));
}

} // namespace
