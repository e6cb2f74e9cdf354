#include "harness.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace e2e {

namespace {

std::vector<char*> to_argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

int wait_status_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1000;
}

// The terminal program: TAVREL_BIN, or the command in TAVREL_E2E_TERMINAL
// (words separated by blanks, e.g. "wine /path/tavrel.exe": the Windows
// build under wine).
// The terminal under test is a UTF-8 terminal unless the test names a
// locale (LC_ALL): the program shows strangers' bytes by the locale's
// character set, and the pty reads what it writes as UTF-8.
void utf8_unless_a_locale_is_set() {
    const char* all = std::getenv("LC_ALL");
    if (all == nullptr || all[0] == 0) setenv("LC_ALL", "C.UTF-8", 1);
}

std::vector<std::string> terminal_command() {
    const char* chosen = std::getenv("TAVREL_E2E_TERMINAL");
    if (chosen == nullptr || *chosen == 0) return {TAVREL_BIN};
    std::vector<std::string> words;
    std::istringstream in(chosen);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A console under wine takes its keys from the terminal: Ctrl+Z and
// Ctrl+backslash must reach it as keys, not as signals of the pseudo-terminal.
// And the terminal is set up as wine's console sets it once it reads keys
// (no line editing, no echo, CR not turned into LF), but from the start: the
// console takes the terminal only when a program first waits for a key, and
// a line typed before that went through the terminal's line discipline, its
// Enter arriving as LF, which the console hands on as Ctrl+Enter (character
// 10), not as Enter. A Windows console hands keys on as they were typed.
void keep_keys_as_typed() {
    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) != 0) return;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void remove_tree(const std::string& path) {
    std::string command = "rm -rf '" + path + "'";
    int ignored = std::system(command.c_str());
    (void)ignored;
}

// The network namespace a process is in ("net:[4026531840]"), or "".
std::string netns_of(const char* link) {
    char name[64];
    ssize_t n = readlink(link, name, sizeof name - 1);
    return n > 0 ? std::string(name, static_cast<size_t>(n)) : std::string();
}

} // namespace

// scripts/in-netns says so (TAVREL_NETNS=1) and names the namespace it left
// (TAVREL_HOST_NETNS). Both variables are not enough: the namespace must be
// another than the one left and than init's (when that can be read), so
// that variables left over in a shell on the host network pass nothing.
bool in_private_netns() {
    const char* flag = std::getenv("TAVREL_NETNS");
    const char* host = std::getenv("TAVREL_HOST_NETNS");
    if (!flag || std::strcmp(flag, "1") != 0 || !host || !host[0]) return false;
    std::string own = netns_of("/proc/self/ns/net");
    if (own.empty() || own == host) return false;
    std::string init = netns_of("/proc/1/ns/net");
    return init.empty() || init != own;
}

bool eventually(const std::function<bool()>& cond, Duration limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// ------------------------------------------------------------------ TempDir
TempDir::TempDir() {
    char pattern[] = "/tmp/tavrel-e2e-XXXXXX";
    char* made = mkdtemp(pattern);
    path_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
    remove_tree(path_);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string& name) const {
    struct stat st;
    return stat(file(name).c_str(), &st) == 0;
}

// ----------------------------------------------------------------- Terminal
Terminal::Terminal(const std::vector<std::string>& args, const std::string& cwd) {
    struct winsize size = {40, 120, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        setenv("TERM", "xterm", 1);
        utf8_unless_a_locale_is_set();
        std::vector<std::string> all = terminal_command();
        if (std::getenv("TAVREL_E2E_TERMINAL")) keep_keys_as_typed();
        all.insert(all.end(), args.begin(), args.end());
        auto argv = to_argv(all);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    reader_ = std::thread([this] { read_loop(); });
}

Terminal::~Terminal() {
    if (running()) {
        kill(pid_, SIGKILL);
        wait_exit(2000ms);
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    if (reader_.joinable()) reader_.join();
    close(master_);
}

void Terminal::read_loop() {
    char buffer[65536];
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stop_) return;
        }
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            // The program has gone and everything it wrote has been read.
            {
                std::lock_guard<std::mutex> g(lock_);
                drained_ = true;
            }
            std::this_thread::sleep_for(10ms);
            continue;
        }
        std::lock_guard<std::mutex> g(lock_);
        output_.append(buffer, static_cast<size_t>(n));
    }
}

void Terminal::type(const std::string& bytes) {
    ssize_t ignored = write(master_, bytes.data(), bytes.size());
    (void)ignored;
}

std::string Terminal::screen() {
    std::lock_guard<std::mutex> g(lock_);
    return output_;
}

size_t Terminal::mark() {
    return screen().size();
}

std::string Terminal::screen_since(size_t from) {
    std::string s = screen();
    return from < s.size() ? s.substr(from) : std::string();
}

// Searches in place, and only the text that is new since the last look (and
// the end of the text before it, where a match may have begun): the screen
// can grow to megabytes during a download, and copying it at every look
// would load the machine the programs run on.
bool Terminal::wait_for(const std::string& text, Duration limit, size_t from) {
    size_t start = from;
    return eventually(
        [&] {
            std::lock_guard<std::mutex> g(lock_);
            if (output_.size() < start || output_.size() - start < text.size()) return false;
            if (output_.find(text, start) != std::string::npos) return true;
            start = output_.size() - text.size() + 1;
            return false;
        },
        limit);
}

bool Terminal::running() {
    if (status_ != -1000) return false;
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = wait_status_code(status);
        return false;
    }
    return true;
}

int Terminal::wait_exit(Duration limit) {
    if (eventually([&] { return !running(); }, limit)) {
        // What the program wrote last may still wait in the pseudo-terminal.
        eventually([&] {
            std::lock_guard<std::mutex> g(lock_);
            return drained_;
        });
    }
    return status_;
}

void Terminal::signal(int sig) {
    kill(pid_, sig);
}

unsigned Terminal::local_flags() {
    struct termios t;
    if (tcgetattr(master_, &t) != 0) return 0;
    return static_cast<unsigned>(t.c_lflag);
}

// ---------------------------------------------------------------------- Sim
Sim::Sim(const std::vector<std::string>& extra_args, const std::string& addr, int port,
         bool record) {
    record_ = dir_.file("received.rec");
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        close(to_child[1]);
        close(from_child[0]);
        std::vector<std::string> all = {TAVREL_SIM_BIN,       "--addr",     addr,       "--port",
                                        std::to_string(port), "--save-dir", dir_.path()};
        if (record) {
            all.push_back("--record");
            all.push_back(record_);
        }
        all.insert(all.end(), extra_args.begin(), extra_args.end());
        auto argv = to_argv(all);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    reader_ = std::thread([this] { read_loop(); });
    const std::string heading = "listening on ";
    eventually([&] { return events().find('\n') != std::string::npos; });
    std::string first = events();
    size_t at = first.find(heading);
    if (at != std::string::npos) {
        size_t colon = first.find(':', at + heading.size());
        port_ = std::atoi(first.c_str() + colon + 1);
    }
}

Sim::~Sim() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(in_);
    if (reader_.joinable()) reader_.join();
    close(out_);
}

void Sim::read_loop() {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0) return;
        std::lock_guard<std::mutex> g(lock_);
        events_.append(buffer, static_cast<size_t>(n));
    }
}

void Sim::command(const std::string& line) {
    std::string l = line + "\n";
    ssize_t ignored = write(in_, l.data(), l.size());
    (void)ignored;
}

std::string Sim::events() {
    std::lock_guard<std::mutex> g(lock_);
    return events_;
}

bool Sim::wait_event(const std::string& text, Duration limit, int times) {
    return eventually(
        [&] {
            std::string all = events();
            int found = 0;
            for (size_t at = all.find(text); at != std::string::npos && found < times;
                 at = all.find(text, at + 1))
                ++found;
            return found >= times;
        },
        limit);
}

std::vector<std::string> Sim::received() {
    std::vector<std::string> datagrams;
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line)) {
        size_t space = line.find(' ');
        if (space == std::string::npos) continue; // a line still being written
        size_t length = std::strtoul(line.c_str(), nullptr, 10);
        std::string bytes = unhex(line.substr(space + 1));
        if (bytes.size() != length) continue;
        datagrams.push_back(bytes);
    }
    return datagrams;
}

bool Sim::wait_received(size_t count, Duration limit) {
    return eventually([&] { return received().size() >= count; }, limit);
}

std::vector<std::string> Sim::terminal_args(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {"-s:127.0.0.1", "-p:" + std::to_string(port_)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// ------------------------------------------------------------------ UdpPeer
UdpPeer::UdpPeer(uint16_t port, const char* addr) {
    // Not inherited: a program the test starts must not keep the socket
    // (and its port) alive after the test closes it.
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, addr, &a.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    socklen_t length = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    int big = 1 << 22;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
}

UdpPeer::~UdpPeer() {
    close(fd_);
}

bool UdpPeer::recv(std::string* datagram, Duration limit) {
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char buffer[65536];
    sockaddr_in from = {};
    socklen_t length = sizeof from;
    ssize_t n =
        recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return false;
    sender_addr_ = from.sin_addr.s_addr;
    sender_port_ = ntohs(from.sin_port);
    datagram->assign(buffer, static_cast<size_t>(n));
    return true;
}

std::vector<std::string> UdpPeer::drain(Duration quiet) {
    std::vector<std::string> all;
    std::string d;
    while (recv(&d, quiet)) all.push_back(d);
    return all;
}

void UdpPeer::reply(const std::string& bytes) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(sender_port_);
    to.sin_addr.s_addr = sender_addr_;
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void UdpPeer::send_to(const char* addr, int port, const std::string& bytes) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, addr, &to.sin_addr);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// ------------------------------------------------------------ PipedTerminal
PipedTerminal::PipedTerminal(const std::vector<std::string>& args, const std::string& cwd,
                             bool close_output)
    : PipedTerminal(args, cwd, PipedStreams{close_output}) {}

PipedTerminal::PipedTerminal(const std::vector<std::string>& args, const std::string& cwd,
                             const PipedStreams& streams)
    : read_to_end_(streams.read_to_end) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        if (streams.close_input) {
            close(0);
        } else if (streams.null_input) {
            int null = open("/dev/null", O_RDONLY);
            if (null < 0 || dup2(null, 0) != 0) _exit(127);
            close(null);
        } else {
            dup2(to_child[0], 0);
        }
        if (streams.close_output)
            close(1);
        else
            dup2(from_child[1], 1);
        if (streams.merge_errors) dup2(from_child[1], 2);
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
        utf8_unless_a_locale_is_set();
        std::vector<std::string> all = terminal_command();
        all.insert(all.end(), args.begin(), args.end());
        auto argv = to_argv(all);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    reader_ = std::thread([this] {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) break;
            std::lock_guard<std::mutex> g(lock_);
            output_.append(buffer, static_cast<size_t>(n));
        }
        std::lock_guard<std::mutex> g(lock_);
        output_ended_ = true;
    });
}

PipedTerminal::~PipedTerminal() {
    if (running()) {
        kill(pid_, SIGKILL);
        wait_exit(2000ms);
    }
    close_input();
    if (reader_.joinable()) reader_.join();
    close(out_);
}

void PipedTerminal::type(const std::string& bytes) {
    ssize_t ignored = write(in_, bytes.data(), bytes.size());
    (void)ignored;
}

void PipedTerminal::close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

std::string PipedTerminal::output() {
    std::lock_guard<std::mutex> g(lock_);
    return output_;
}

bool PipedTerminal::wait_for(const std::string& text, Duration limit) {
    return eventually([&] { return output().find(text) != std::string::npos; }, limit);
}

bool PipedTerminal::running() {
    if (status_ != -1000) return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = wait_status_code(status);
        return false;
    }
    return true;
}

int PipedTerminal::wait_exit(Duration limit) {
    bool ended = eventually([&] { return !running(); }, limit);
    if (ended && read_to_end_)
        eventually([&] {
            std::lock_guard<std::mutex> g(lock_);
            return output_ended_;
        });
    return status_;
}

// --------------------------------------------------------------------- misc
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text) {
    std::string out;
    auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(value(text[i]) * 16 + value(text[i + 1]));
    return out;
}

namespace keys {
std::string f(int n) {
    static const char* table[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                  "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                  "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
    return table[n - 1];
}
std::string alt(char letter) {
    return std::string("\x1b") + letter;
}
static std::string modified_f(int n, int m) {
    static const int numbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    return "\x1b[" + std::to_string(numbers[n - 1]) + ";" + std::to_string(m) + "~";
}
std::string alt_f(int n) {
    return modified_f(n, 3);
}
std::string ctrl_f(int n) {
    return modified_f(n, 5);
}
} // namespace keys

} // namespace e2e
