// Strangers and bad input end to end: what anybody on the network sends
// (port 23, the reply socket, search answers) and what a settings file or a
// directory name holds reaches the screen as text; a controller that cannot
// be reached does not end the terminal; files of every kind are refused
// without blocking or replaced whole; exit codes of unattended runs tell the
// truth. Each table has one row per case.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "scoped_env.h"

using namespace e2e;

namespace {

// The terminal with pipes for its standard streams (standard error with the
// output), or no standard input at all; an exit code is taken once all it
// wrote has been read.
class Piped : public PipedTerminal {
  public:
    enum Input { PIPE, CLOSED };
    Piped(const std::vector<std::string>& args, const std::string& cwd, Input input = PIPE)
        : PipedTerminal(args, cwd, PipedStreams{false, input == CLOSED, true, true}) {}
};

// The thread sanitizer's runtime writes a file of 512 KiB as a program
// starts: under a small file size limit such a build dies before main.
#if defined(__SANITIZE_THREAD__)
constexpr bool FILE_SIZE_LIMITS_WORK = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool FILE_SIZE_LIMITS_WORK = false;
#else
constexpr bool FILE_SIZE_LIMITS_WORK = true;
#endif
#else
constexpr bool FILE_SIZE_LIMITS_WORK = true;
#endif

// A file size limit (ulimit -f) for the processes started while it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

  private:
    rlimit old_;
};

// Whether anybody opened a file while the watch lived (inotify IN_OPEN): a
// device or a FIFO must be refused by its type before it is opened.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& path) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    bool opened() const {
        alignas(inotify_event) char events[4096];
        return fd_ >= 0 && read(fd_, events, sizeof events) > 0;
    }

  private:
    int fd_ = -1;
};

bool has(const std::string& screen, const std::string& bytes) {
    return screen.find(bytes) != std::string::npos;
}

// ------------------------------------------------------- strangers' bytes

// ESC with an OSC title, a raw CSI, ENQ, SO, DEL, an OSC in UTF-8 with a
// clipboard write ended by BEL, and invalid UTF-8.
const std::string HOSTILE = std::string("a\x1b]0;owned\x07\x9b"
                                        "2J\x05\x0e\x7f\xc2\x9d"
                                        "52;c;eA==\x07\xff\xc3(");
const std::string HOSTILE_SHOWN = "a^[]0;owned^GM-^[2J^E^N^?M-^]52;c;eA==^GM-^?M-C(";

// No byte of the hostile text that drives a terminal reached the screen raw.
void expect_nothing_raw(const std::string& screen, const std::string& what) {
    for (const char* raw : {"owned\x07", "\x9b", "\xc2\x9b", "\xc2\x9d", "\x05", "\x0e", "\x7f"})
        EXPECT_FALSE(has(screen, raw)) << what << ": " << hex(raw) << " in " << hex(screen);
}

// The same bytes on an eight-bit terminal (a locale that is not UTF-8, as
// xterm +u8 under LANG=C): there each byte 0x80..0x9F is a C1 control.
const std::string HOSTILE_SHOWN_EIGHT_BIT = "a^[]0;owned^GM-^[2J^E^N^?\xc2M-^]52;c;eA==^G\xff\xc3(";
// Valid UTF-8 that an eight-bit terminal reads as an OSC setting the title.
const std::string EIGHT_BIT_TITLE = "\xc3\x9d"
                                    "2;TITLE\xc3\x9c";

TEST(Strangers, BytesBySourceAndColourMode) {
    if (!in_private_netns()) GTEST_SKIP() << "needs a private network namespace";
    const std::string utf8_split = "bM-B", eight_bit_split = "b\xc2";
    const struct {
        const char* what;
        int port; // where the stranger sends
        bool colors;
        std::string before; // what comes before the text on the screen
        std::string after;
        const char* locale;
        std::string hostile_shown, split_shown, title_shown;
    } table[] = {
        {"port 23, colours", 23, true, "\x1b[0;33m", "\x1b[0m", "C.UTF-8", HOSTILE_SHOWN,
         utf8_split, EIGHT_BIT_TITLE},
        {"port 23, no colours", 23, false, "", "", "C.UTF-8", HOSTILE_SHOWN, utf8_split,
         EIGHT_BIT_TITLE},
        {"reply socket, colours", 54321, true, "Receive From:127.0.0.1\r\n\x1b[0;32m", "\x1b[0m",
         "C.UTF-8", HOSTILE_SHOWN, utf8_split, EIGHT_BIT_TITLE},
        {"reply socket, no colours", 54321, false, "Receive From:127.0.0.1\r\n", "", "C.UTF-8",
         HOSTILE_SHOWN, utf8_split, EIGHT_BIT_TITLE},
        {"port 23, colours, C locale", 23, true, "\x1b[0;33m", "\x1b[0m", "C",
         HOSTILE_SHOWN_EIGHT_BIT, eight_bit_split, "\xc3M-^]2;TITLE\xc3M-^\\"},
        {"reply socket, no colours, C locale", 54321, false, "Receive From:127.0.0.1\r\n", "", "C",
         HOSTILE_SHOWN_EIGHT_BIT, eight_bit_split, "\xc3M-^]2;TITLE\xc3M-^\\"},
    };
    for (const auto& row : table) {
        ScopedEnv locale("LC_ALL", row.locale);
        TempDir dir;
        Sim sim({"--no-echo"});
        std::vector<std::string> extra;
        if (row.port == 54321) extra.push_back("-l");
        if (!row.colors) extra.push_back("--no-color");
        Terminal t(sim.terminal_args(extra), dir.path());
        ASSERT_TRUE(t.wait_for("Talking to the controller")) << row.what;
        size_t mark = t.mark();
        UdpPeer stranger;
        stranger.send_to("127.0.0.1", row.port, HOSTILE);
        EXPECT_TRUE(t.wait_for(row.before + row.hostile_shown + row.after, WAIT, mark))
            << row.what << ": " << hex(t.screen_since(mark));
        // A C1 control split over two datagrams stays two halves.
        mark = t.mark();
        stranger.send_to("127.0.0.1", row.port, "b\xc2");
        EXPECT_TRUE(t.wait_for(row.split_shown, WAIT, mark))
            << row.what << ": " << hex(t.screen_since(mark));
        stranger.send_to("127.0.0.1", row.port,
                         "\x9b"
                         "2Jc");
        EXPECT_TRUE(t.wait_for("M-^[2Jc", WAIT, mark))
            << row.what << ": " << hex(t.screen_since(mark));
        mark = t.mark();
        stranger.send_to("127.0.0.1", row.port, EIGHT_BIT_TITLE + "@end@");
        EXPECT_TRUE(t.wait_for(row.title_shown + "@end@", WAIT, mark))
            << row.what << ": " << hex(t.screen_since(mark));
        expect_nothing_raw(t.screen(), row.what);
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0) << row.what;
    }
}

TEST(Strangers, SearchAnswersAreShownAsText) {
    if (!in_private_netns()) GTEST_SKIP() << "needs a private network namespace";
    TempDir dir;
    Piped t({"-s:127.0.0.1", "-p:4999", "--search", "1500"}, dir.path());
    UdpPeer stranger;
    // Answers are taken from any sender while the search lasts.
    eventually(
        [&] {
            stranger.send_to("127.0.0.1", 54321, HOSTILE + "\r\n");
            return has(t.output(), "127.0.0.1 ");
        },
        3000ms);
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_TRUE(has(t.output(), "127.0.0.1 " + HOSTILE_SHOWN + "\n")) << hex(t.output());
    expect_nothing_raw(t.output(), "search");
}

// A directory named with ESC, BEL and a C1 control, and a settings file
// whose program name and auto-download entry hold escapes: the start-up
// display, the title and the display after a directory change, on a UTF-8
// terminal and on an eight-bit one (the C locale), where the C1 control's
// second byte alone is one.
TEST(Strangers, SettingsValuesDirectoryNamesAndTheTitle) {
    const struct {
        const char* locale;
        std::string name_shown, entry_shown;
    } table[] = {
        {"C.UTF-8", "d^[]0;x^GM-^[", "aM-^[b"},
        {"C", "d^[]0;x^G\xc2M-^[", "a\xc2M-^[b"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.locale);
        ScopedEnv locale("LC_ALL", row.locale);
        TempDir top;
        const std::string name = "d\x1b]0;x\x07\xc2\x9b";
        ASSERT_EQ(mkdir(top.file(name).c_str(), 0755), 0);
        const std::string ini = "Fp\x1b[31m\nXa\xc2\x9b"
                                "b\n";
        std::string path = top.file(name);
        {
            int fd = open((path + "/tavrel.ini").c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, ini.data(), ini.size()), static_cast<ssize_t>(ini.size()));
            close(fd);
        }
        Sim sim({"--no-echo"});
        Terminal t(sim.terminal_args(), path);
        const std::string dir_shown = top.path() + "/" + row.name_shown;
        EXPECT_TRUE(t.wait_for("AutoRun:p^[[31m"));
        EXPECT_TRUE(t.wait_for("Autodownload files: " + row.entry_shown));
        EXPECT_TRUE(t.wait_for("Current work directory=\"" + dir_shown + "\""));
        EXPECT_TRUE(t.wait_for("path=" + dir_shown + "\x07")) << hex(t.screen());
        ASSERT_TRUE(t.wait_for("Talking to the controller"));
        size_t mark = t.mark();
        t.type(keys::alt('c'));
        ASSERT_TRUE(t.wait_for("tavrelCmd:", WAIT, mark));
        t.type("P.\r"); // the same directory again
        EXPECT_TRUE(t.wait_for("Current work directory=\"" + dir_shown + "\"", WAIT, mark));
        EXPECT_TRUE(t.wait_for("AutoRun:p^[[31m", WAIT, mark));
        EXPECT_TRUE(t.wait_for("path=" + dir_shown + "\x07", WAIT, mark));
        std::string screen = t.screen();
        for (const char* raw : {"\x1b]0;x\x07", "\xc2\x9b", "p\x1b[31m"})
            EXPECT_FALSE(has(screen, raw)) << hex(raw) << " in " << hex(screen);
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

// ------------------------------------------------ a controller not there

// The controller's port stops answering (the kernel answers "port
// unreachable", as it does for a forged ICMP or a controller that reboots):
// one line, the terminal listens on, and a controller back on that port is
// served.
TEST(Strangers, RefusedLinkKeepsListening) {
    TempDir dir;
    auto controller = std::make_unique<UdpPeer>();
    int port = controller->port();
    Terminal t({"-s:127.0.0.1", "-p:" + std::to_string(port)}, dir.path());
    ASSERT_TRUE(t.wait_for("Talking to the controller"));
    std::string got;
    t.type("a");
    ASSERT_TRUE(controller->recv(&got));
    controller.reset(); // nothing listens there any more
    size_t mark = t.mark();
    t.type("b");
    ASSERT_TRUE(t.wait_for("The controller at 127.0.0.1 port " + std::to_string(port) +
                               " cannot be reached",
                           WAIT, mark))
        << t.screen_since(mark);
    t.type("c"); // a second refusal says nothing more
    controller = std::make_unique<UdpPeer>(static_cast<uint16_t>(port));
    eventually([&] {
        t.type("d");
        return controller->recv(&got, 200ms) && got == "d";
    });
    EXPECT_EQ(got, "d");
    controller->reply("back again");
    EXPECT_TRUE(t.wait_for("back again", WAIT, mark));
    std::string screen = t.screen_since(mark);
    EXPECT_EQ(screen.find("cannot be reached"), screen.rfind("cannot be reached")) << screen;
    EXPECT_FALSE(has(screen, "recv() failed"));
    EXPECT_TRUE(t.running());
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

// Alt+P into a directory whose settings name another controller: one line
// says so, the link stays with the first one (until it is set up again),
// and a refusal names the controller the link was set up with.
TEST(Strangers, RefusedLinkNamesTheLinksControllerAfterADirectoryChange) {
    TempDir dir;
    auto controller = std::make_unique<UdpPeer>();
    const std::string port = std::to_string(controller->port());
    ASSERT_EQ(mkdir(dir.file("b").c_str(), 0755), 0);
    dir.write("b/tavrel.ini", "S127.0.0.2\nP4999\n");
    Terminal t({"-s:127.0.0.1", "-p:" + port}, dir.path());
    ASSERT_TRUE(t.wait_for("Talking to the controller"));
    std::string got;
    t.type("a");
    ASSERT_TRUE(controller->recv(&got));
    size_t mark = t.mark();
    t.type(keys::alt('p'));
    ASSERT_TRUE(t.wait_for("New path=", WAIT, mark));
    t.type("b\r");
    EXPECT_TRUE(t.wait_for("The settings here name the controller at 127.0.0.2 port 4999; the "
                           "link stays with the one at 127.0.0.1 port " +
                               port,
                           WAIT, mark))
        << t.screen_since(mark);
    controller.reset(); // nothing listens there any more
    t.type("b");
    EXPECT_TRUE(
        t.wait_for("The controller at 127.0.0.1 port " + port + " cannot be reached", WAIT, mark))
        << t.screen_since(mark);
    EXPECT_FALSE(has(t.screen_since(mark), "127.0.0.2 port 4999 cannot"));
    t.type(keys::alt('x'));
    EXPECT_EQ(t.wait_exit(), 0);
}

// An ICMP message as a stranger on the segment forges it: its type, code and
// second word (the next hop's MTU for "fragmentation needed", the pointer
// of a parameter problem), quoting a datagram from the terminal's port to
// the controller's on loopback. False when no raw socket can be had.
uint16_t checksum(const unsigned char* bytes, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum += (bytes[i] << 8) | bytes[i + 1];
    if (length % 2) sum += bytes[length - 1] << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

bool forge_icmp(int type, int code, uint32_t second_word, int from_port, int to_port) {
    unsigned char m[8 + 20 + 8] = {};
    m[0] = static_cast<unsigned char>(type);
    m[1] = static_cast<unsigned char>(code);
    for (int k = 0; k < 4; ++k) m[4 + k] = static_cast<unsigned char>(second_word >> (24 - 8 * k));
    unsigned char* ip = m + 8; // the quoted datagram: its IP header...
    ip[0] = 0x45;
    ip[3] = 20 + 8 + 1; // total length: one byte of data
    ip[8] = 64;         // time to live
    ip[9] = IPPROTO_UDP;
    const unsigned char loopback[4] = {127, 0, 0, 1};
    std::memcpy(ip + 12, loopback, 4);
    std::memcpy(ip + 16, loopback, 4);
    uint16_t ip_sum = checksum(ip, 20);
    ip[10] = static_cast<unsigned char>(ip_sum >> 8);
    ip[11] = static_cast<unsigned char>(ip_sum);
    unsigned char* udp = ip + 20; // ...and the first eight bytes after it
    udp[0] = static_cast<unsigned char>(from_port >> 8);
    udp[1] = static_cast<unsigned char>(from_port);
    udp[2] = static_cast<unsigned char>(to_port >> 8);
    udp[3] = static_cast<unsigned char>(to_port);
    udp[5] = 9;
    uint16_t sum = checksum(m, sizeof m);
    m[2] = static_cast<unsigned char>(sum >> 8);
    m[3] = static_cast<unsigned char>(sum);
    int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd < 0) return false;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ssize_t n = sendto(fd, m, sizeof m, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    return n == static_cast<ssize_t>(sizeof m);
}

// Every ICMP answer the kernel passes to the connected link, forged by a
// stranger: one line naming the error, the terminal listens on and serves
// the controller, which it still hears.
TEST(Strangers, ForgedIcmpNamingTheLinkKeepsListening) {
    if (!in_private_netns()) GTEST_SKIP() << "needs a private network namespace (a raw socket)";
    const struct {
        const char* what;
        int type, code;
        uint32_t second_word;
        const char* reason;
    } table[] = {
        {"protocol unreachable", 3, 2, 0, "Protocol not available"},
        {"fragmentation needed, MTU 1400", 3, 4, 1400, "Message too long for the path"},
        {"host isolated", 3, 8, 0, "Machine is not on the network"},
        {"parameter problem", 12, 0, 0, "Protocol error"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        UdpPeer controller;
        Terminal t({"-s:127.0.0.1", "-p:" + std::to_string(controller.port())}, dir.path());
        ASSERT_TRUE(t.wait_for("Talking to the controller"));
        std::string got;
        t.type("a");
        ASSERT_TRUE(controller.recv(&got));
        size_t mark = t.mark();
        ASSERT_TRUE(forge_icmp(row.type, row.code, row.second_word, controller.last_sender_port(),
                               controller.port()));
        EXPECT_TRUE(t.wait_for("The controller at 127.0.0.1 port " +
                                   std::to_string(controller.port()) + " cannot be reached (" +
                                   row.reason,
                               WAIT, mark))
            << t.screen_since(mark);
        controller.reply("still here");
        EXPECT_TRUE(t.wait_for("still here", WAIT, mark));
        t.type("b");
        EXPECT_TRUE(controller.recv(&got));
        EXPECT_EQ(got, "b");
        std::string screen = t.screen_since(mark);
        EXPECT_FALSE(has(screen, "recv() failed")) << screen;
        EXPECT_TRUE(t.running());
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

// Only the controller holds an unattended run open: a stranger who keeps
// sending to port 23 does not.
TEST(Strangers, PortTwentyThreeDoesNotHoldAnUnattendedRunOpen) {
    if (!in_private_netns()) GTEST_SKIP() << "needs a private network namespace";
    TempDir dir;
    Sim sim({"--no-echo"});
    Piped t(sim.terminal_args({"--linger", "300"}), dir.path());
    ASSERT_TRUE(t.wait_for("Talking to the controller"));
    t.close_input();
    UdpPeer stranger;
    int status = -1000;
    for (int i = 0; i < 60 && status == -1000; ++i) { // 6 s of a datagram every 100 ms
        stranger.send_to("127.0.0.1", 23, "keep me");
        status = t.wait_exit(100ms);
    }
    EXPECT_EQ(status, 0);
}

// ------------------------------------------------------- files by kind

TEST(Strangers, FilesByKind) {
    // A FIFO with no writer blocks an ordinary open for ever.
    auto fifo_in = [](const TempDir& dir, const std::string& name) {
        ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0644), 0);
    };

    {
        SCOPED_TRACE("a FIFO as the download file");
        TempDir dir;
        fifo_in(dir, "P.BIN");
        dir.write("tavrel.ini", "FP.BIN\n");
        Sim sim;
        Terminal t(sim.terminal_args(), dir.path());
        ASSERT_TRUE(t.wait_for("Talking to the controller"));
        size_t mark = t.mark();
        t.type(keys::f(8));
        EXPECT_TRUE(t.wait_for("Download of P.BIN failed: the file cannot be opened", WAIT, mark))
            << t.screen_since(mark);
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0);
    }
    {
        SCOPED_TRACE("a FIFO as a script run at the prompt");
        TempDir dir;
        fifo_in(dir, "s.F4");
        Sim sim;
        Terminal t(sim.terminal_args(), dir.path());
        ASSERT_TRUE(t.wait_for("Talking to the controller"));
        t.type(keys::alt('c'));
        ASSERT_TRUE(t.wait_for("tavrelCmd:"));
        t.type("/run s.F4\r");
        EXPECT_TRUE(t.wait_for("Can not open the file : s.F4"));
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0);
    }
    for (const char* script : {"fifo.F4", "/dev/zero"}) {
        SCOPED_TRACE(std::string("--run with ") + script);
        TempDir dir;
        fifo_in(dir, "fifo.F4");
        OpenWatch watch(dir.file("fifo.F4"));
        Sim sim;
        Piped t(sim.terminal_args({"--run", script}), dir.path());
        EXPECT_EQ(t.wait_exit(), 4) << t.output();
        EXPECT_TRUE(has(t.output(), std::string("Can not open the file : ") + script));
        EXPECT_FALSE(watch.opened()) << "refused by its type before it is opened";
    }
    for (const char* log : {"fifo.log", "/dev/zero"}) {
        SCOPED_TRACE(std::string("--log ") + log);
        TempDir dir;
        fifo_in(dir, "fifo.log");
        OpenWatch watch(dir.file("fifo.log"));
        dir.write("s.F4", "/senddata x\n");
        Sim sim({"--no-echo"});
        Piped t(sim.terminal_args({"--run", "s.F4", "--log", log}), dir.path());
        EXPECT_EQ(t.wait_exit(), 1) << t.output();
        EXPECT_TRUE(has(t.output(), std::string("Can not open file ") + log)) << t.output();
        EXPECT_FALSE(watch.opened()) << "refused by its type before it is opened";
    }
    {
        SCOPED_TRACE("a FIFO as tavrel.ini");
        TempDir dir;
        fifo_in(dir, "tavrel.ini");
        Sim sim;
        Terminal t(sim.terminal_args(), dir.path()); // -p and -s: the file is written
        EXPECT_TRUE(t.wait_for("Can not write the settings file tavrel.ini: Not a regular file"));
        EXPECT_TRUE(t.wait_for("Talking to the controller"));
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0);
        struct stat st;
        ASSERT_EQ(lstat(dir.file("tavrel.ini").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    if (FILE_SIZE_LIMITS_WORK) {
        SCOPED_TRACE("tavrel.ini when no byte may be written (ulimit -f 0)");
        TempDir dir;
        const std::string before = "FKEPT.BIN\nP4000\nS127.0.0.1\n";
        dir.write("tavrel.ini", before);
        Sim sim;
        std::unique_ptr<Terminal> t;
        {
            FileSizeLimit none(0);
            t = std::make_unique<Terminal>(sim.terminal_args(), dir.path());
        }
        EXPECT_TRUE(t->wait_for("Can not write the settings file tavrel.ini: File too large"))
            << t->screen();
        EXPECT_TRUE(t->wait_for("Talking to the controller"));
        t->type(keys::alt('x'));
        EXPECT_EQ(t->wait_exit(), 0);
        EXPECT_EQ(dir.read("tavrel.ini"), before);
    }
    {
        // Also as root: a file without any write bit was made read-only on
        // purpose.
        SCOPED_TRACE("a read-only tavrel.ini");
        TempDir dir;
        const std::string before = "FKEPT.BIN\n";
        dir.write("tavrel.ini", before);
        ASSERT_EQ(chmod(dir.file("tavrel.ini").c_str(), 0444), 0);
        Sim sim;
        Terminal t(sim.terminal_args(), dir.path()); // -p and -s: the file is written
        EXPECT_TRUE(t.wait_for("Can not write the settings file tavrel.ini: Permission denied"))
            << t.screen();
        EXPECT_TRUE(t.wait_for("Talking to the controller"));
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_EQ(dir.read("tavrel.ini"), before);
        struct stat st;
        ASSERT_EQ(stat(dir.file("tavrel.ini").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    }
    {
        SCOPED_TRACE("tavrel.ini as a symbolic link");
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
        dir.write("real/settings", "FOLD.BIN\n");
        ASSERT_EQ(symlink("real/settings", dir.file("tavrel.ini").c_str()), 0);
        Sim sim;
        Terminal t(sim.terminal_args(), dir.path());
        ASSERT_TRUE(t.wait_for("Talking to the controller"));
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0);
        struct stat st;
        ASSERT_EQ(lstat(dir.file("tavrel.ini").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        std::string written = dir.read("real/settings");
        EXPECT_TRUE(has(written, "FOLD.BIN")) << written;
        EXPECT_TRUE(has(written, "P" + std::to_string(sim.port()))) << written;
    }
    if (FILE_SIZE_LIMITS_WORK) {
        SCOPED_TRACE("a log that cannot grow past 512 bytes");
        TempDir dir;
        Sim sim({"--no-echo"});
        std::unique_ptr<Terminal> t;
        {
            FileSizeLimit small(512);
            t = std::make_unique<Terminal>(sim.terminal_args({"--log", "rx.log"}), dir.path());
        }
        ASSERT_TRUE(t->wait_for("Talking to the controller"));
        t->type("\x01"); // the simulator learns the terminal's address
        ASSERT_TRUE(sim.wait_received(1));
        for (int i = 0; i < 8; ++i) sim.command("size 100");
        size_t mark = t->mark();
        EXPECT_TRUE(
            t->wait_for("Can not write the log file rx.log; logging stopped: File too large"));
        sim.command("send @after@");
        EXPECT_TRUE(t->wait_for("@after@", WAIT, mark));
        std::string screen = t->screen();
        EXPECT_EQ(screen.find("Can not write the log"), screen.rfind("Can not write the log"));
        EXPECT_EQ(dir.read("rx.log").size(), 500u); // five whole datagrams
        t->type(keys::alt('x'));
        EXPECT_EQ(t->wait_exit(), 0);
    }
    {
        SCOPED_TRACE("two terminals logging to one file");
        TempDir dir;
        Sim first_sim({"--no-echo"}), second_sim({"--no-echo"});
        Terminal first(first_sim.terminal_args({"--log", "rx.log"}), dir.path());
        Terminal second(second_sim.terminal_args({"--log", "rx.log"}), dir.path());
        for (auto* pair : {&first, &second})
            ASSERT_TRUE(pair->wait_for("Talking to the controller"));
        first.type("\x01");
        second.type("\x01");
        ASSERT_TRUE(first_sim.wait_received(1));
        ASSERT_TRUE(second_sim.wait_received(1));
        first_sim.command("send @one@");
        ASSERT_TRUE(first.wait_for("@one@"));
        second_sim.command("send @two@");
        ASSERT_TRUE(second.wait_for("@two@"));
        first_sim.command("send @three@");
        ASSERT_TRUE(first.wait_for("@three@"));
        for (auto* t : {&first, &second}) {
            t->type(keys::alt('x'));
            EXPECT_EQ(t->wait_exit(), 0);
        }
        EXPECT_EQ(dir.read("rx.log"), "@one@@two@@three@");
    }
    {
        SCOPED_TRACE("standard input closed");
        TempDir dir;
        Sim sim({"--no-echo"});
        Piped t(sim.terminal_args({"--linger", "200"}), dir.path(), Piped::CLOSED);
        EXPECT_EQ(t.wait_exit(), 0) << t.output();
    }
}

// A script that loops for ever: Esc stops it, Alt+X quits.
TEST(Strangers, EndlessScriptStopsOnEscAndQuitsOnAltX) {
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "Alt+X" : "Esc");
        TempDir dir;
        dir.write("loop.F4", "//L:a\n//G:a\n");
        Sim sim({"--no-echo"});
        Terminal t(sim.terminal_args(), dir.path());
        ASSERT_TRUE(t.wait_for("Talking to the controller"));
        t.type(keys::alt('c'));
        ASSERT_TRUE(t.wait_for("tavrelCmd:"));
        t.type("/run loop.F4\r");
        std::this_thread::sleep_for(200ms); // the loop runs
        if (quit) {
            t.type(keys::alt('x'));
            EXPECT_EQ(t.wait_exit(), 0);
            continue;
        }
        t.type("\x1b");
        // A lone Esc is told from the start of a key sequence by the pause
        // after it.
        std::this_thread::sleep_for(200ms);
        t.type("z"); // reaches the controller once the script has stopped
        EXPECT_TRUE(eventually([&] {
            auto got = sim.received();
            return !got.empty() && got.back() == "z";
        }));
        t.type(keys::alt('x'));
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

// ------------------------------------------------------- exit codes

TEST(Strangers, ExitCodesByCase) {
    // An option in either form where the log's name belongs: the option is
    // not dropped into a file name (no file /p:5000 is made).
    for (const char* option : {"-s:127.0.0.1", "/p:5000", "-p:5000", "/s:x", "/l", "/us", "/P"}) {
        SCOPED_TRACE(std::string("--log followed by the option ") + option);
        TempDir dir;
        UdpPeer controller;
        const std::string before = "S127.0.0.1\nP" + std::to_string(controller.port()) + "\n";
        dir.write("tavrel.ini", before);
        Piped t({"--log", option, "-p:5000"}, dir.path());
        t.close_input();
        EXPECT_EQ(t.wait_exit(), 1);
        EXPECT_TRUE(has(t.output(), "a file name must follow --log")) << t.output();
        EXPECT_EQ(dir.read("tavrel.ini"), before);
        EXPECT_FALSE(dir.exists(option));
        struct stat st;
        if (option[0] == '/' && lstat(option, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
            ADD_FAILURE() << option << " was made";
            unlink(option);
        }
    }
    {
        SCOPED_TRACE("--log with an absolute path");
        TempDir dir;
        dir.write("s.F4", "/senddata x\n");
        Sim sim;
        Piped t(sim.terminal_args({"--run", "s.F4", "--log", dir.file("rx.log")}), dir.path());
        EXPECT_EQ(t.wait_exit(), 0) << t.output();
        EXPECT_TRUE(dir.exists("rx.log"));
    }
    {
        SCOPED_TRACE("--run followed by an option");
        TempDir dir;
        dir.write("tavrel.ini", "S127.0.0.1\nP4999\n");
        Piped t({"--run", "-s:127.0.0.1"}, dir.path());
        EXPECT_EQ(t.wait_exit(), 1);
    }
    {
        SCOPED_TRACE("piped keys arm F8 and quit before the controller asks");
        TempDir dir;
        dir.write("P.BIN", "x");
        dir.write("tavrel.ini", "FP.BIN\n");
        UdpPeer controller; // never asks for the file
        Piped t({"-s:127.0.0.1", "-p:" + std::to_string(controller.port())}, dir.path());
        t.type(keys::f(8) + keys::alt('x'));
        t.close_input();
        EXPECT_EQ(t.wait_exit(), 3) << t.output();
    }
    for (const char* log : {"/no/such/dir/x.log", "/dev/full"}) {
        SCOPED_TRACE(std::string("--run with --log ") + log);
        TempDir dir;
        dir.write("s.F4", "/senddata x\n");
        Sim sim({"--no-echo"});
        Piped t(sim.terminal_args({"--run", "s.F4", "--log", log}), dir.path());
        EXPECT_EQ(t.wait_exit(), 1) << t.output();
        EXPECT_FALSE(has(t.output(), "success")) << t.output();
        EXPECT_TRUE(sim.received().empty());
    }
    if (FILE_SIZE_LIMITS_WORK) {
        SCOPED_TRACE("piped keys with a log that stops");
        TempDir dir;
        Sim sim({"--no-echo"});
        std::unique_ptr<Piped> t;
        {
            FileSizeLimit small(512);
            t = std::make_unique<Piped>(sim.terminal_args({"--log", "rx.log", "--linger", "300"}),
                                        dir.path());
        }
        ASSERT_TRUE(t->wait_for("Talking to the controller"));
        t->type("\x01"); // the simulator learns the terminal's address
        ASSERT_TRUE(sim.wait_received(1));
        for (int i = 0; i < 6; ++i) sim.command("size 100");
        EXPECT_TRUE(t->wait_for("logging stopped")) << t->output();
        t->close_input();
        EXPECT_EQ(t->wait_exit(), 8) << t->output();
    }
    {
        SCOPED_TRACE("piped keys while the controller cannot be reached");
        TempDir dir;
        auto controller = std::make_unique<UdpPeer>();
        int port = controller->port();
        Piped t({"-s:127.0.0.1", "-p:" + std::to_string(port), "--linger", "300"}, dir.path());
        ASSERT_TRUE(t.wait_for("Talking to the controller"));
        controller.reset();
        t.type("a");
        ASSERT_TRUE(t.wait_for("cannot be reached")) << t.output();
        controller = std::make_unique<UdpPeer>(static_cast<uint16_t>(port));
        t.type("b"); // the terminal went on
        std::string got;
        EXPECT_TRUE(controller->recv(&got));
        EXPECT_EQ(got, "b");
        t.close_input();
        EXPECT_EQ(t.wait_exit(), 6) << t.output();
    }
}

} // namespace
