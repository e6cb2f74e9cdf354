// A program under a pseudo-terminal for the benchmarks: the benchmark reads
// the terminal side itself (no reader thread, nothing kept but a short tail
// for waiting on text), so that it can drain a flood as fast as it comes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class PtyChild {
  public:
    // Starts argv[0] with its arguments in cwd; `environment` entries
    // ("NAME=value") are added to the child's environment.
    PtyChild(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::string>& environment = {});
    ~PtyChild();
    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    int master() const { return master_; }

    void type(const std::string& bytes);
    // Reads what the program wrote within limit_ms (at most one read);
    // returns the byte count, 0 when nothing came, -1 when the side closed.
    // The bytes are kept in the tail only when `keep` is set.
    // `line_feeds`, when given, gets the number of line feeds among them.
    long read_some(int limit_ms, bool keep = true, size_t* line_feeds = nullptr);
    // Reads until nothing comes for quiet_ms; returns the bytes read.
    size_t drain_quiet(int quiet_ms, int limit_ms = 5000);
    // Reads until `text` appears in what was kept since the last forget().
    bool wait_for(const std::string& text, int limit_ms);
    void forget() { tail_.clear(); }
    const std::string& kept() const { return tail_; }
    // The exit status (code, or -signal), -1000 when still running at the end.
    int wait_exit(int limit_ms);

  private:
    int pid_ = -1;
    int master_ = -1;
    int status_ = -1000;
    std::string tail_;
    std::vector<char> buffer_;
};
