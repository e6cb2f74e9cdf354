// The simulated controller: its socket, the remembered terminal and the
// parts that act on what arrives. Each part (console, commands, flood) asks
// for what it needs through a small interface of its own; the controller
// implements them, and only it knows all the parts.
#pragma once

#include "commands.h"
#include "console.h"
#include "download.h"
#include "events.h"
#include "faults.h"
#include "link.h"
#include "options.h"
#include "os.h"

#include <deque>
#include <string>

struct Sim final : ConsoleHost, CommandsHost {
    explicit Sim(const Options& options)
        : opt(options), download(options.save_dir), faults(opt.faults),
          console(*this, opt, download), commands(*this, opt) {}

    Options opt;
    int fd = -1;     // the controller's socket
    int p23_fd = -1; // opened on first use by the p23 commands
    // During a download: a socket on the same port connected to the
    // terminal, which then receives everything the terminal sends.
    int peer_fd = -1;
    sockaddr_in bound{};
    bool have_terminal = false;
    sockaddr_in terminal{}; // the last peer that sent something
    Outbox outbox;
    Recorder recorder;
    Recorder sent_recorder; // console datagrams sent to the terminal
    Download download;
    Faults faults;
    Console console;
    Commands commands;

    // Queues a datagram for the terminal (ignored while none is known). An
    // answer to a download packet is not written to the record of sent
    // datagrams.
    void to_terminal(std::string bytes, long delay_ms = 0, bool answer = false);
    // A datagram that a stdin command sends: with --hold-console it waits
    // while a download runs.
    void console_to_terminal(std::string bytes) override;
    void on_datagram(const uint8_t* bytes, size_t length, const sockaddr_in& from);
    // Runs until quit, SIGINT or SIGTERM. Returns the exit code.
    int run();

  private:
    // For the console.
    void send_to_terminal(std::string bytes) override { to_terminal(std::move(bytes)); }
    void send_to_terminal_later(std::string bytes, long delay_ms) override;
    void begin_download() override;
    // For the commands.
    const sockaddr_in* known_terminal() const override {
        return have_terminal ? &terminal : nullptr;
    }
    void send_from_controller(const sockaddr_in& to, std::string bytes) override;
    bool send_from_p23(const sockaddr_in& to, std::string bytes) override;
    void flood(const FloodRequest& request) override;

    void on_packet(const uint8_t* packet);
    void on_search(const sockaddr_in& from);
    void receive_all(int from_fd);
    bool receive_one(int from_fd, bool wait); // false when nothing came
    void serve_download();
    void open_peer_socket();
    void close_peer_socket();
    bool holding() const { return opt.hold_console_ms >= 0 && download.active(); }
    bool starts_download(const uint8_t* bytes, size_t length) const;
    void release_held();
    int end_quiet_download(); // --hold-console: ms until a quiet download ends, or -1
    Clock::time_point download_begun() const;

    // Console input and stdin commands' datagrams that wait for the
    // download's end, in the order they came.
    struct Held {
        bool input;
        std::string bytes;
    };
    std::deque<Held> held_;
    // Answers sent late (--ready-delay), apart from the outbox so that what
    // is sent meanwhile is not held behind them.
    struct Later {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Later> later_;
    int send_due_later(); // ms until the next is due, -1 when none
    bool releasing_ = false;
    Clock::time_point last_packet_{};
};
