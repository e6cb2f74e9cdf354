// End-to-end harness: the real terminal under a pseudo-terminal, the
// controller simulator as a child process, and a plain UDP peer, all on
// loopback (or inside the test's private network namespace).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

constexpr Duration WAIT = 5000ms; // generous bound for anything expected

// True when the suite runs inside its own network namespace (broadcast and
// port 23 may be used there, and only there).
bool in_private_netns();

// Polls cond every few milliseconds until it holds or the time runs out.
bool eventually(const std::function<bool()>& cond, Duration limit = WAIT);

class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

  private:
    std::string path_;
};

// The terminal program under a pseudo-terminal.
class Terminal {
  public:
    // Starts the terminal program with args in directory cwd: TAVREL_BIN, or
    // the command in the environment variable TAVREL_E2E_TERMINAL.
    Terminal(const std::vector<std::string>& args, const std::string& cwd);
    ~Terminal();

    void type(const std::string& bytes); // as keys typed
    std::string screen();                // everything the program wrote so far
    size_t mark();                       // the screen length now
    std::string screen_since(size_t mark);
    bool wait_for(const std::string& text, Duration limit = WAIT, size_t from = 0);
    // Exit status: the exit code, or -signal; waits at most limit (-1000 on time-out).
    int wait_exit(Duration limit = WAIT);
    bool running();
    void signal(int sig);
    // The pseudo-terminal's local flags (ICANON, ECHO...) right now.
    unsigned local_flags();
    int pid() const { return pid_; }

  private:
    void read_loop();
    int pid_ = -1;
    int master_ = -1;
    int status_ = -1000;
    std::mutex lock_;
    std::string output_;
    std::thread reader_;
    bool stop_ = false;
    bool drained_ = false; // the program has gone and all it wrote is read
};

// The controller simulator, with its stdin as a command line and a record of
// every datagram it received.
class Sim {
  public:
    // Without `record` the simulator keeps no record of what it receives (the
    // benchmarks leave out that per-datagram work); received() is then empty.
    explicit Sim(const std::vector<std::string>& extra_args = {},
                 const std::string& addr = "127.0.0.1", int port = 0, bool record = true);
    ~Sim();
    int port() const { return port_; }
    const std::string& save_dir() const { return dir_.path(); }
    std::string saved(const std::string& name) const { return dir_.read(name); }
    void command(const std::string& line);
    // Waits until `text` has occurred at least `times` times among the events.
    bool wait_event(const std::string& text, Duration limit = WAIT, int times = 1);
    int pid() const { return pid_; }
    std::string events();
    std::vector<std::string> received(); // every datagram so far, in order
    bool wait_received(size_t count, Duration limit = WAIT);
    // Starts the terminal against this simulator with the extra arguments.
    std::vector<std::string> terminal_args(const std::vector<std::string>& extra = {}) const;

  private:
    void read_loop();
    TempDir dir_;
    std::string record_;
    int pid_ = -1;
    int in_ = -1, out_ = -1;
    int port_ = 0;
    std::mutex lock_;
    std::string events_;
    std::thread reader_;
};

// A bare UDP socket on loopback that stands in for the controller where a
// test needs to see or answer each datagram itself.
class UdpPeer {
  public:
    explicit UdpPeer(uint16_t port = 0, const char* addr = "127.0.0.1");
    ~UdpPeer();
    int port() const { return port_; }
    // The next datagram, or false when none comes in time.
    bool recv(std::string* datagram, Duration limit = WAIT);
    // Everything that arrives within the quiet period.
    std::vector<std::string> drain(Duration quiet = 300ms);
    void reply(const std::string& bytes); // to the last sender
    void send_to(const char* addr, int port, const std::string& bytes);
    uint16_t last_sender_port() const { return sender_port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    uint32_t sender_addr_ = 0;
    uint16_t sender_port_ = 0;
};

// How a PipedTerminal's standard streams are given to the program.
struct PipedStreams {
    bool close_output = false; // standard output closed instead of a pipe
    bool close_input = false;  // started with no standard input at all
    bool merge_errors = false; // standard error into the output pipe too
    // wait_exit also waits until all the program wrote has been read.
    bool read_to_end = false;
    bool null_input = false; // standard input /dev/null (it ends at once)
};

// The terminal with pipes instead of a terminal: its input is a pipe the test
// writes to (and may close); its output a pipe the test reads, or closed.
class PipedTerminal {
  public:
    PipedTerminal(const std::vector<std::string>& args, const std::string& cwd, bool close_output);
    PipedTerminal(const std::vector<std::string>& args, const std::string& cwd,
                  const PipedStreams& streams);
    ~PipedTerminal();
    void type(const std::string& bytes);
    void close_input();
    std::string output();
    bool wait_for(const std::string& text, Duration limit = WAIT);
    int wait_exit(Duration limit = WAIT);
    bool running();

  private:
    int pid_ = -1;
    int in_ = -1, out_ = -1;
    int status_ = -1000;
    bool read_to_end_ = false;
    std::mutex lock_;
    std::string output_;
    bool output_ended_ = false; // the reader met the pipe's end
    std::thread reader_;
};

std::string hex(const std::string& bytes);
std::string unhex(const std::string& text);

// Key sequences as an xterm sends them.
namespace keys {
std::string f(int n);         // F1..F12
std::string alt(char letter); // ESC + letter
std::string alt_f(int n);     // Alt+Fn, xterm modifier form
std::string ctrl_f(int n);    // Ctrl+Fn
} // namespace keys

} // namespace e2e
