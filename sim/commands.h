// Commands read from standard input, one per line: they make the controller
// send things on its own (link drops, text, big datagrams, floods).
#pragma once

#include "flood.h"
#include "options.h"
#include "os.h"

#include <string>

// What the commands ask of the controller around them.
class CommandsHost {
  public:
    // The terminal (the last peer that sent something), or null while no
    // one has sent anything.
    virtual const sockaddr_in* known_terminal() const = 0;
    // A datagram to the terminal as the console sends one: with
    // --hold-console it waits while a download runs.
    virtual void console_to_terminal(std::string bytes) = 0;
    // Queues a datagram to `to` from the controller's socket.
    virtual void send_from_controller(const sockaddr_in& to, std::string bytes) = 0;
    // Queues one from the port 23 socket, which is opened on first use;
    // false when it cannot be opened.
    virtual bool send_from_p23(const sockaddr_in& to, std::string bytes) = 0;
    // Floods the terminal; returns when the flood is over.
    virtual void flood(const FloodRequest& request) = 0;

  protected:
    ~CommandsHost() = default;
};

class Commands {
  public:
    Commands(CommandsHost& host, const Options& options) : host_(host), opt_(options) {}
    // Reads what stdin has; returns false at end of input.
    bool read_input();
    void run(const std::string& line);
    // True once the quit command came.
    bool quit_requested() const { return quit_; }

  private:
    bool need_terminal() const;
    void send_to_terminal(const std::string& bytes);
    void send_p23(const std::string& bytes);
    void flood(const std::string& args);
    void burst(const std::string& args);

    CommandsHost& host_;
    const Options& opt_;
    std::string pending_;
    bool quit_ = false;
};
