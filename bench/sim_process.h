// The controller simulator as a child process for benchmarks: no datagram
// record (that would be per-packet work of its own), events read in the
// background.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SimProcess {
  public:
    SimProcess(const std::string& save_dir, const std::vector<std::string>& extra_args = {});
    ~SimProcess();
    int port() const { return port_; }
    int pid() const { return pid_; }
    // Waits until `text` has occurred at least `times` times among the events.
    bool wait_event(const std::string& text, int limit_ms, int times = 1);

  private:
    std::string events();
    int pid_ = -1;
    int in_ = -1, out_ = -1;
    int port_ = 0;
    std::mutex lock_;
    std::string events_;
    std::thread reader_;
};
