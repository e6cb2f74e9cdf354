// The controller's line console: echoes input, keeps a line buffer across
// datagrams and answers each line ended by CR.
#pragma once

#include "download.h"
#include "options.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What the console asks of the controller around it.
class ConsoleHost {
  public:
    // One datagram to the terminal.
    virtual void send_to_terminal(std::string bytes) = 0;
    // The same once delay_ms have passed (what comes meanwhile goes first).
    virtual void send_to_terminal_later(std::string bytes, long delay_ms) = 0;
    // A load command came: the download and its faults begin.
    virtual void begin_download() = 0;

  protected:
    ~ConsoleHost() = default;
};

class Console {
  public:
    // `download` tells which files were saved.
    Console(ConsoleHost& host, const Options& options, const Download& download)
        : host_(host), opt_(options), download_(download) {}
    void feed(const uint8_t* bytes, size_t length);

  private:
    // Appends the answer to `out`; returns true when a download begins.
    bool handle_line(const std::string& raw, std::string& out);
    bool is_saved_file(const std::string& word, std::string& name) const;
    void run_file(const std::string& name, const std::string& args, std::string& out) const;

    ConsoleHost& host_;
    const Options& opt_;
    const Download& download_;
    std::string line_;
    long loads_lost_ = 0; // --lose-loads: load commands not answered so far
};
