// The controller's line console: echoes input, keeps a line buffer across
// datagrams and answers each line ended by CR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Sim;

class Console {
  public:
    explicit Console(Sim& sim) : sim_(sim) {}
    void feed(const uint8_t* bytes, size_t length);

  private:
    // Appends the answer to `out`; returns true when a download begins.
    bool handle_line(const std::string& raw, std::string& out);
    bool is_saved_file(const std::string& word, std::string& name) const;
    void run_file(const std::string& name, const std::string& args, std::string& out) const;

    Sim& sim_;
    std::string line_;
};
