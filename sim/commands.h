// Commands read from standard input, one per line: they make the controller
// send things on its own (link drops, text, big datagrams, floods).
#pragma once

#include <string>

struct Sim;

// Expands the escapes \r \n \t \\ \0 and \xHH; other backslashes stay.
std::string unescape(const std::string& text);

class Commands {
  public:
    explicit Commands(Sim& sim) : sim_(sim) {}
    // Reads what stdin has; returns false at end of input.
    bool read_input();
    void run(const std::string& line);

  private:
    bool need_terminal() const;
    void send_to_terminal(const std::string& bytes);
    void send_p23(const std::string& bytes);
    void flood(const std::string& args);

    Sim& sim_;
    std::string pending_;
};
