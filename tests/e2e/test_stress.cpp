// The two threads under stress: while the simulator serves downloads (with
// random NAKs and late answers) and sends bursts of text (in every other
// round it answers a load command with two '!' in one datagram; in one
// round of four it answers 10-15 s late, as a controller that erases its
// flash first; in every other round it sends a '!' right after a file's last
// ACK), the keyboard side fires a random sequence of F8, F9,
// F10, Alt+F9, Alt+E (alone, twice in a row, during a series, with empty
// answers at the name prompts), a hot key twice while unanswered, hot keys
// during a series, load commands at the prompt and in scripts,
// F2, Alt+P, log switching and line-mode toggles. One round in three ends
// with Alt+X in the middle of it (during a wait or a transfer), one in three
// with a script that loads, quits and loads again.
// Each round is a fresh terminal and simulator; after it the test checks:
// - every file the simulator saved is the file the terminal announced, byte
//   for byte;
// - every run command names the file sent just before it;
// - every load command returned only after its own file's transfer;
// - every download asked for was served or refused in words: each hot key,
//   series file, load command and Alt+E is one transfer of a file of its
//   kind, one line saying why not, or (a hot key pressed again) one
//   "[asked again]";
// - no load command left after the quit: none follows a packet sent after
//   the marker typed just before Alt+X;
// - each log file holds every datagram the controller sent while it was
//   open, whole and in order;
// - the program still answers keys, and Alt+X ends it with code 0 (a
//   sanitizer report would make it end with another code).
//
// TAVREL_STRESS_SEED sets the seed (printed at the start and on failure),
// TAVREL_STRESS_ROUND_SEED the first round's (a failure names it too);
// TAVREL_STRESS_SECONDS the time to run (30 by default). The simulator holds
// console input back while it receives a file (--hold-console), as a busy
// controller would: without that, a command arriving mid-transfer would end
// the transfer and its late answers would be taken for the next one's, which
// the protocol (no sequence numbers) cannot tell apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

using namespace e2e;

namespace {

using Datagrams = std::vector<std::string>;
constexpr size_t PACKET = 260;

uint64_t env_number(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

std::vector<std::string> read_record(const std::string& path) {
    Datagrams out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        size_t length = std::strtoul(line.c_str(), nullptr, 10);
        std::string bytes = unhex(line.substr(space + 1));
        if (bytes.size() != length) continue; // a line still being written
        out.push_back(bytes);
    }
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Datagrams the kernel dropped because a receiving socket's buffer was
// full (Udp RcvbufErrors), counted over the private network namespace the
// test runs in: no other program's sockets are there. -1 outside one (the
// count would be the host's) or when it cannot be read.
long kernel_receive_drops() {
    if (!in_private_netns()) return -1;
    std::ifstream in("/proc/net/snmp");
    std::string names, values;
    while (std::getline(in, names))
        if (names.rfind("Udp: ", 0) == 0 && std::getline(in, values)) break;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
        if (name == "RcvbufErrors") return std::strtol(value.c_str(), nullptr, 10);
    return -1;
}

bool is_info(const std::string& d) {
    return d.size() == PACKET && d[0] == 29 && d[1] == 0;
}

std::string info_name(const std::string& d) {
    return std::string(d.c_str() + 2);
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Files of every kind, the same in both working directories.
const char* const PROGRAMS[] = {"P1.BIN", "P2.BIN", "P3.BIN", "P4.BIN"};
const char* const SERIES[] = {"S1.BIN", "S2.BIN", "S3.BIN"};
const char* const LOADED[] = {"L1.BIN", "L2.BIN", "L3.BIN"};
const char* const TYPED[] = {"E1.BIN", "E2.BIN"};

struct Totals {
    int rounds = 0;
    size_t transfers = 0, to_controller = 0, from_controller = 0, requests = 0;
    size_t dropped = 0; // datagrams the kernel dropped, missing from the logs
};

class Round {
  public:
    Round(uint64_t seed, int number)
        : rng_(seed), number_(number), ending_(static_cast<Ending>((seed >> 15) % 3)),
          slow_(ready_delay_ms(seed) > 0), ready_delay_ms_(ready_delay_ms(seed)),
          sim_(sim_args(seed, sent_record())) {
        make_files();
        drops_at_start_ = kernel_receive_drops();
        term_ = std::make_unique<Terminal>(sim_.terminal_args(), dirs_[0].path());
        EXPECT_TRUE(term_->wait_for("[UDP]Connect to 127.0.0.1:" + std::to_string(sim_.port())));
        EXPECT_TRUE(term_->wait_for("[Begin Key Thread...]"));
        prompt("/sendcmd hello"); // the simulator learns the terminal's address
        EXPECT_TRUE(sim_.wait_received(1));
        log_on();
    }
    ~Round() {
        stop_bursts_ = true;
        if (bursts_.joinable()) bursts_.join();
        if (term_->running()) {
            term_->type(keys::alt('x'));
            term_->wait_exit();
        }
    }

    // Random actions for `seconds` while the simulator sends bursts.
    void play(double seconds) {
        bursts_ = std::thread([this] { send_bursts(); });
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end && !::testing::Test::HasFatalFailure()) {
            act();
            // A slow controller serves one request in 10-15 s: fewer are
            // asked for, or the queue fills and keys pile up unread.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(slow_ ? pick(1000, 2500) : pick(0, 150)));
        }
        stop_bursts_ = true;
        bursts_.join();
    }

    // Lets what was started come to an end, then checks the round.
    std::vector<std::string> finish(Totals& totals) {
        if (ends_early()) return finish_early(totals);
        std::vector<std::string> faults;
        // Once this marker is in, the key thread has done every earlier key.
        prompt("/sendcmd ROUNDEND");
        if (!eventually([&] { return has_datagram("ROUNDEND"); }, 60000ms))
            faults.push_back("the key thread did not take the keys typed");
        // Armed downloads that wait for a '!', and downloads that the
        // simulator gives up after 3 s without a packet, have ended once
        // nothing has moved for longer than that. A slow controller is
        // silent for its whole delay before each '!' while the requests
        // still queued wait their turn: until then the round goes on, and
        // a marker sent now would be held behind the download and followed
        // by the rest of its traffic.
        const Duration quiet = 4000ms + std::chrono::milliseconds(ready_delay_ms_);
        if (!wait_still(quiet, slow_ ? 600000ms : 120000ms))
            faults.push_back("the round did not settle: something still moved after " +
                             std::string(slow_ ? "600" : "120") + " s");
        if (!log_open_) log_on();
        const std::string final_marker = "FINAL-" + std::to_string(number_);
        sim_.command("send " + final_marker);
        if (!eventually([&] { return ends_with(read_file(current_log()), final_marker); }, WAIT))
            faults.push_back("the last datagram did not reach the log; it ends with " +
                             hex(tail(read_file(current_log()), 48)));

        check_saved_files(faults);
        Datagrams to_controller = sim_.received();
        check_run_commands(to_controller, faults);
        check_loads(to_controller, faults);
        totals.dropped += check_logs(faults);

        term_->type(keys::alt('x'));
        int code = term_->wait_exit(20000ms);
        if (code != 0) faults.push_back("Alt+X ended the program with " + std::to_string(code));
        // The requests still waiting are refused at the end: only now has
        // every request had its answer.
        totals.requests += check_requests_answered(to_controller, faults);

        ++totals.rounds;
        totals.transfers += count_of(sim_.events(), "\ninfo ");
        totals.to_controller += to_controller.size();
        totals.from_controller += read_record(sent_record()).size();
        if (!faults.empty()) faults.push_back("screen tail: " + tail(term_->screen()));
        dump(to_controller);
        return faults;
    }

    // How the round ends: Alt+X after its checks, Alt+X in the middle of the
    // play, or a script that quits between two loads.
    enum class Ending { orderly, alt_x, script_quit };
    bool ends_early() const { return ending_ != Ending::orderly; }

    // Ends the round early (after play): Alt+X at once, or the script.
    void end_early() {
        marker_index_ = sim_.received().size();
        if (ending_ == Ending::alt_x) {
            // The marker and Alt+X in one write: the key thread sends the
            // marker, then quits.
            term_->type("\x01" + keys::alt('x'));
        } else {
            const char* first = any(LOADED);
            const char* second = any(LOADED);
            std::string script = std::string("/load ") + first +
                                 "\r\n/sendhex 01\r\n/quit\r\n/load " + second + "\r\n";
            for (auto& d : dirs_) d.write("q.txt", script);
            prompt("/run q.txt");
            ++script_loads_;
        }
    }

    // The round ended by Alt+X or a script's /quit: the program ends by
    // itself (a transfer under way first); then the same checks.
    std::vector<std::string> finish_early(Totals& totals) {
        std::vector<std::string> faults;
        int code = term_->wait_exit(120000ms);
        if (code != 0) faults.push_back("the quit ended the program with " + std::to_string(code));
        stop_bursts_ = true;
        check_saved_files(faults);
        Datagrams to_controller = sim_.received();
        check_run_commands(to_controller, faults);
        check_loads(to_controller, faults);
        totals.dropped += check_logs(faults);
        check_no_command_after_quit(to_controller, faults);
        totals.requests += check_requests_answered(to_controller, faults);
        ++totals.rounds;
        totals.transfers += count_of(sim_.events(), "\ninfo ");
        totals.to_controller += to_controller.size();
        totals.from_controller += read_record(sent_record()).size();
        if (!faults.empty()) faults.push_back("screen tail: " + tail(term_->screen()));
        dump(to_controller);
        return faults;
    }

    // TAVREL_STRESS_DUMP=PATH: the screen, the simulator's events and the
    // datagrams both ways, to PATH.screen, .events, .received and .sent.
    void dump(const Datagrams& to_controller) {
        if (const char* path = std::getenv("TAVREL_STRESS_DUMP")) {
            std::ofstream(std::string(path) + ".screen") << term_->screen();
            std::ofstream(std::string(path) + ".events") << sim_.events();
            std::ofstream received(std::string(path) + ".received");
            for (auto& d : to_controller) received << d.size() << " " << hex(d) << "\n";
            std::ofstream(std::string(path) + ".sent") << read_file(sent_record());
        }
    }

    // After the marker typed just before the quit, no load command follows
    // a packet (a transfer under way ends, and nothing more is asked for);
    // one that was due at that very moment may go before any packet.
    void check_no_command_after_quit(const Datagrams& all, std::vector<std::string>& faults) {
        size_t from = marker_index_;
        for (size_t i = marker_index_; i < all.size(); ++i)
            if (all[i] == "\x01") {
                from = i + 1;
                break;
            }
        bool packet_seen = false;
        size_t loads = 0;
        for (size_t i = from; i < all.size(); ++i) {
            if (all[i].size() == PACKET) packet_seen = true;
            if (!is_load_command(all[i])) continue;
            if (packet_seen || ++loads > 1)
                faults.push_back("datagram " + std::to_string(i) +
                                 ": a load command after the quit");
        }
    }

  private:
    // A controller that takes 10-15 s to ask for a file (slow_), or 0.
    static long ready_delay_ms(uint64_t seed) {
        return ((seed >> 9) & 3) == 0 ? 10000 + static_cast<long>((seed >> 11) % 5001) : 0;
    }

    static std::vector<std::string> sim_args(uint64_t seed, const std::string& record) {
        std::vector<std::string> args = {
            "--hold-console",
            "3000",
            "--nak-rate",
            "0.05",
            "--delay-rate",
            "0.05:300",
            "--seed",
            std::to_string(seed | 1),
            "--record-sent",
            record,
            "--ready-text",
            (seed >> 7) & 1 ? "\\r\\nok! go!\\r\\n" : "\\r\\nReady to receive a file!\\r\\n"};
        if (ready_delay_ms(seed) > 0) {
            args.push_back("--ready-delay");
            args.push_back(std::to_string(ready_delay_ms(seed)));
        }
        if ((seed >> 13) & 1) { // a '!' right after a file's last ACK
            args.push_back("--loaded-text");
            args.push_back("\\r\\nDownload done!\\r\\n> ");
        }
        return args;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    template <size_t N> const char* any(const char* const (&names)[N]) {
        return names[pick(0, static_cast<int>(N) - 1)];
    }
    static bool ends_with(const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    }
    static std::string tail(const std::string& s, size_t n = 600) {
        return s.size() > n ? s.substr(s.size() - n) : s;
    }
    std::string sent_record() const { return sent_dir_.file("sent.rec"); }
    std::string current_log() const { return log_paths_.back(); }
    bool has_datagram(const std::string& d) {
        for (auto& r : sim_.received())
            if (r == d) return true;
        return false;
    }

    // Until neither the simulator's events nor what it received have changed
    // for `quiet` (false when that did not happen within `limit`).
    bool wait_still(Duration quiet, Duration limit = 120000ms) {
        size_t seen = 0;
        auto still = std::chrono::steady_clock::now();
        return eventually(
            [&] {
                size_t now = sim_.events().size() + sim_.received().size();
                if (now != seen) {
                    seen = now;
                    still = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - still > quiet;
            },
            limit);
    }

    void make_files() {
        auto content = [&](size_t n) {
            std::string s(n, '\0');
            for (auto& c : s) c = static_cast<char>(pick(0, 255));
            return s;
        };
        auto size = [&] {
            int n;
            do n = pick(1, 2000);
            while (n % 256 == 29); // no data packet looks like an information packet
            return static_cast<size_t>(n);
        };
        for (const char* name : PROGRAMS) files_[name] = content(size());
        for (const char* name : SERIES) files_[name] = content(size());
        for (const char* name : LOADED) files_[name] = content(size());
        for (const char* name : TYPED) files_[name] = content(size());
        const char* inis[2] = {"FP1.BIN A5 Aab XS1.BIN XS2.BIN XS3.BIN\n",
                               "FP2.BIN A5 Aab XS3.BIN XS1.BIN XS2.BIN\n"};
        for (int d = 0; d < 2; ++d) {
            for (auto& [name, bytes] : files_) dirs_[d].write(name, bytes);
            dirs_[d].write("tavrel.ini", inis[d]);
        }
    }

    // Alt+C and a line; waits for the prompt so the line is not taken as
    // keys by something else.
    void prompt(const std::string& line) {
        size_t m = term_->mark();
        term_->type(keys::alt('c'));
        term_->wait_for("tavrelCmd:", 60000ms, m);
        term_->type(line + "\r");
    }

    void log_on() {
        std::string name = "log" + std::to_string(log_paths_.size()) + ".txt";
        size_t m = term_->mark();
        prompt("L " + name);
        // The file is made in the working directory of the moment.
        EXPECT_TRUE(term_->wait_for("Creat file(" + name + ") success!", 60000ms, m))
            << tail(term_->screen());
        log_paths_.push_back(dirs_[dir_].file(name));
        log_open_ = true;
    }

    void log_off() {
        size_t m = term_->mark();
        prompt("L0");
        EXPECT_TRUE(term_->wait_for("Stop log mode.", 60000ms, m));
        log_open_ = false;
    }

    // Text datagrams from the simulator: a few at a time, now and then.
    void send_bursts() {
        std::mt19937_64 rng(number_ * 7919 + 1);
        int n = 0;
        while (!stop_bursts_) {
            if (!pause_bursts_) {
                // A slow controller holds what it sends while it waits to
                // ask for a file, then sends it all at once: fewer bursts,
                // or the terminal's socket overflows and drops some.
                int count = static_cast<int>(rng() % (slow_ ? 2 : 8)) + 1;
                for (int i = 0; i < count; ++i) {
                    std::string text =
                        "<burst " + std::to_string(number_) + "." + std::to_string(n++) + " ";
                    text += std::string(rng() % 200, static_cast<char>('a' + rng() % 26));
                    sim_.command("send " + text + ">\\r\\n");
                }
            }
            std::this_thread::sleep_for(
                std::chrono::milliseconds((slow_ ? 1000 : 20) + rng() % 200));
        }
    }

    void act() {
        int load_number = loads_;
        int action = pick(0, 16);
        if (slow_ && (action == 4 || action == 13 || action == 14)) action = 16;
        switch (action) {
        case 0: hot_key(keys::f(8)); break;
        case 1: hot_key(keys::f(9)); break;
        case 2: hot_key(keys::f(10)); break;
        case 3: series(); break;
        case 12: {
            // The same hot key twice while its request may be unanswered.
            std::string key = keys::f(pick(8, 10));
            hot_key(key);
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 30)));
            hot_key(key);
            break;
        }
        case 16:
            // Hot keys during a series: they come after it.
            series();
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 300)));
            hot_key(keys::f(pick(8, 10)));
            break;
        case 4: alt_e(); break;
        case 5:
        case 6: {
            // A load command at the prompt, between two markers.
            const char* file = any(LOADED);
            prompt("/sendcmd LS" + std::to_string(load_number));
            prompt(std::string(pick(0, 1) ? "/load " : "/loadr ") + file);
            prompt("/sendcmd LE" + std::to_string(load_number));
            load_files_.push_back(file);
            ++loads_;
            break;
        }
        case 7: {
            // The same in a script, written to both working directories.
            const char* file = any(LOADED);
            std::string name = "s" + std::to_string(load_number) + ".txt";
            std::string script = "/sendcmd LS" + std::to_string(load_number) + "\r\n/load " + file +
                                 "\r\n/sendcmd LE" + std::to_string(load_number) + "\r\n";
            for (auto& d : dirs_) d.write(name, script);
            prompt("/run " + name);
            load_files_.push_back(file);
            ++loads_;
            break;
        }
        case 8: {
            size_t m = term_->mark();
            term_->type(keys::f(2));
            term_->wait_for("Input filename:", 60000ms, m);
            term_->type(std::string(any(PROGRAMS)) + "\r");
            break;
        }
        case 9: {
            dir_ = 1 - dir_;
            size_t m = term_->mark();
            term_->type(keys::alt('p'));
            term_->wait_for("New path=", 60000ms, m);
            term_->type(dirs_[dir_].path() + "\r");
            break;
        }
        case 10:
        case 11:
            if (log_open_)
                log_off();
            else
                log_on();
            break;
        case 13: with_bursts_paused([&] { alt_e_twice(); }); break;
        case 14:
            // Alt+E while a series runs: its request waits for the transfer
            // in progress and is served between two files.
            with_bursts_paused([&] {
                series();
                std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 40)));
                alt_e_quick(pick(0, 2));
            });
            break;
        default: term_->type(keys::alt('l')); break;
        }
    }

    void hot_key(const std::string& key) {
        term_->type(key);
        ++hot_presses_;
    }
    void series() {
        term_->type(keys::alt_f(9));
        ++series_presses_;
    }

    // The controller's own chatter stops while `act` runs and until all it
    // started has settled: Alt+E's information packet goes to a controller
    // that did not ask for it, so text the controller sends just after it
    // would be taken for the answer (the protocol cannot tell them apart).
    template <class Act> void with_bursts_paused(Act act) {
        pause_bursts_ = true;
        size_t m = term_->mark();
        std::string sync =
            "<sync " + std::to_string(number_) + "." + std::to_string(syncs_++) + ">";
        sim_.command("send " + sync);
        term_->wait_for(sync, 60000ms, m);
        act();
        wait_still(1000ms);
        pause_bursts_ = false;
    }

    // Alt+E without waiting for the controller to be idle. answer: 0 a
    // name; 1 an empty line, then a name at the transfer's own prompt; 2 an
    // empty line twice (the packet that says no file comes).
    void alt_e_quick(int answer) {
        size_t m = term_->mark();
        term_->type(keys::alt('e'));
        if (!term_->wait_for("Input filename:", 60000ms, m)) return;
        ++alt_e_count_;
        if (answer == 0) {
            term_->type(std::string(any(TYPED)) + "\r");
            return;
        }
        size_t m2 = term_->mark();
        term_->type("\r");
        // The transfer asks again once the service loop reaches the request.
        if (!term_->wait_for("Input filename:", 60000ms, m2)) return;
        term_->type(answer == 1 ? std::string(any(TYPED)) + "\r" : std::string("\r"));
    }

    // Two Alt+E in a row: the second is asked for while the first file
    // goes; both are sent, in that order.
    void alt_e_twice() {
        alt_e_quick(0);
        alt_e_quick(pick(0, 2));
    }

    static bool is_load_command(const std::string& d) { return d == "LOAD\r" || d == "LOADR\r"; }

    // Each request had its answer, counted by kind from the screen: a
    // transfer of a file of its kind ("Load file:P..." for the hot keys, S
    // the series, L the load commands, E or none at all for Alt+E), a line
    // in words naming it ("[Not sent: ...]", a load command's "no download
    // request"), or for a hot key pressed again "[asked again]". A refused
    // file of a series ends the series: the files after it are never asked
    // for. A request refused because the queue was full is told without its
    // kind: those make up the difference. Returns the number of requests.
    size_t check_requests_answered(const Datagrams&, std::vector<std::string>& faults) {
        std::string screen = term_->screen();
        // A round ended by Alt+X while a script ran: the keys typed after the
        // script started are kept for after it, but the script's watch takes
        // Alt+X from among them and the program quits without reading the
        // ones before it. A press is asked for once the program has read it
        // (its tag is on the screen).
        size_t hot_presses = hot_presses_, series_presses = series_presses_;
        if (ends_early()) {
            hot_presses =
                std::min(hot_presses, count_of(screen, "[F8]") + count_of(screen, "[F9]") +
                                          count_of(screen, "[ALT_F10]"));
            series_presses = std::min(series_presses, count_of(screen, "[ALT_F9]"));
        }
        struct Kind {
            const char* what;
            size_t expected, got;
        } kinds[] = {
            {"hot keys", hot_presses,
             count_of(screen, "Load file:P") + count_of(screen, "[Not sent: the program file;") +
                 count_of(screen, "[asked again]")},
            {"series files", 3 * series_presses, count_of(screen, "Load file:S")},
            {"load commands", static_cast<size_t>(loads_ + script_loads_),
             count_of(screen, "Load file:L") +
                 count_of(screen, "no download request from the controller") +
                 count_of(screen, "[Not sent: L")},
            {"Alt+E", static_cast<size_t>(alt_e_count_),
             count_of(screen, "Load file:E") + count_of(screen, "Cannot open file:") +
                 count_of(screen, "[Not sent: E") +
                 count_of(screen, "[Not sent: the file of Alt+E")},
        };
        const std::string series_refused = "[Not sent: file ";
        for (size_t at = screen.find(series_refused); at != std::string::npos;
             at = screen.find(series_refused, at + 1)) {
            int k = std::atoi(screen.c_str() + at + series_refused.size());
            kinds[1].got += 1 + static_cast<size_t>(2 - std::min(2, std::max(0, k)));
        }
        // The load after a script's /quit may or may not be told before the
        // program ends: it is not counted as asked, and its line may come.
        if (script_loads_ > 0 && kinds[2].got == kinds[2].expected + 1) --kinds[2].got;
        size_t full = count_of(screen, "[Download not asked for");
        size_t expected = 0, got = 0;
        for (auto& k : kinds) {
            expected += k.expected;
            got += k.got;
            if (k.got > k.expected)
                faults.push_back(std::string(k.what) + ": " + std::to_string(k.expected) +
                                 " asked for, " + std::to_string(k.got) + " answered");
        }
        if (expected != got + full)
            faults.push_back(std::to_string(expected) + " downloads asked for, " +
                             std::to_string(got) + " served or refused in words, " +
                             std::to_string(full) + " refused as the queue was full");
        return expected;
    }

    // Alt+E sends its file without the controller's '!', on the next pass of
    // the service loop, to a controller that is meant to be waiting for it:
    // whatever the simulator sends just before the packet comes would be
    // taken as the answer. So bursts pause, and the name is typed once the
    // simulator is idle: a datagram queued behind everything it holds has
    // come, and nothing has moved since.
    void alt_e() {
        size_t m = term_->mark();
        term_->type(keys::alt('e'));
        if (!term_->wait_for("Input filename:", 60000ms, m)) return;
        ++alt_e_count_;
        pause_bursts_ = true;
        std::string sync =
            "<sync " + std::to_string(number_) + "." + std::to_string(syncs_++) + ">";
        sim_.command("send " + sync);
        term_->wait_for(sync, 60000ms, m);
        wait_still(300ms);
        // Its own information packet, not that of a request it waits behind.
        std::string name = any(TYPED);
        size_t infos = count_of(sim_.events(), "\ninfo " + name + " ");
        term_->type(name + "\r");
        eventually(
            [&] {
                std::string e = sim_.events();
                return count_of(e, "\ninfo " + name + " ") > infos &&
                       count_of(e, "\nsaved ") + count_of(e, "\ndownload aborted") >=
                           count_of(e, "\ninfo ");
            },
            20000ms);
        pause_bursts_ = false;
    }

    void check_saved_files(std::vector<std::string>& faults) {
        std::istringstream events(sim_.events());
        std::string line;
        while (std::getline(events, line)) {
            char name[64];
            size_t size = 0;
            if (std::sscanf(line.c_str(), "saved %63s %zu", name, &size) != 2) continue;
            auto it = files_.find(name);
            if (it == files_.end())
                faults.push_back(std::string("saved a file never announced: ") + name);
            else if (it->second.size() != size)
                faults.push_back(line + ": the file has " + std::to_string(it->second.size()));
        }
        for (auto& [name, bytes] : files_) {
            std::string path = sim_.save_dir() + "/" + name;
            if (!std::ifstream(path)) continue;
            if (read_file(path) != bytes) faults.push_back("saved " + name + " differs");
        }
    }

    // A datagram that is a file's name (or empty) is the run command's first
    // piece after F8: it must name the file of the last information packet.
    void check_run_commands(const Datagrams& all, std::vector<std::string>& faults) {
        std::string last_info;
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string& d = all[i];
            if (is_info(d)) {
                last_info = info_name(d);
            } else if (d.empty()) {
                faults.push_back("datagram " + std::to_string(i) + ": an empty run command name");
            } else if (files_.count(d) && d != last_info) {
                faults.push_back("datagram " + std::to_string(i) + ": run command names " + d +
                                 " after a transfer of " + last_info);
            }
        }
    }

    // Between the markers of load command k, a transfer of its file began
    // and ended before the closing marker.
    void check_loads(const Datagrams& all, std::vector<std::string>& faults) {
        size_t timeouts = count_of(term_->screen(), "no download request from the controller");
        size_t missing = 0;
        for (int k = 0; k < loads_; ++k) {
            size_t start = all.size(), end = all.size();
            for (size_t i = 0; i < all.size(); ++i) {
                if (all[i] == "LS" + std::to_string(k)) start = i;
                if (all[i] == "LE" + std::to_string(k)) end = i;
            }
            if (start == all.size() || end == all.size() || end < start) {
                // A load under way when the program quit has no closing marker.
                if (!ends_early())
                    faults.push_back("load " + std::to_string(k) + ": markers missing");
                continue;
            }
            bool served = false;
            for (size_t i = start; i < end; ++i) {
                if (!is_info(all[i]) || info_name(all[i]) != load_files_[k]) continue;
                size_t last = i;
                for (size_t j = i + 1; j < all.size() && !is_info(all[j]); ++j)
                    if (all[j].size() == PACKET) last = j;
                if (last < end) served = true;
            }
            // Quit while the load waited (another file's transfer running):
            // the command returns at once, the script runs on to its end and
            // the request is refused in words as the program ends.
            const std::string refused =
                "[Not sent: " + load_files_[k] + "; the program ended first]";
            bool refused_at_end =
                ends_early() && term_->screen().find(refused) != std::string::npos;
            if (!served && !refused_at_end) ++missing;
        }
        // A load refused as the queue was full returns at once too.
        timeouts += count_of(term_->screen(), "[Download not asked for");
        if (missing > timeouts)
            faults.push_back(std::to_string(missing) +
                             " load commands returned before their own file was sent (" +
                             std::to_string(timeouts) + " gave up waiting for the request)");
    }

    // Each log file holds a run of whole datagrams the simulator sent, one
    // after the other, and the files follow each other in that order. A
    // datagram the kernel dropped (the terminal's socket buffer full while
    // it fell behind: UDP cannot prevent that) never reached the terminal:
    // a log may skip as many datagrams inside its run as the kernel dropped
    // in the round, and no more, so a datagram received but not logged is
    // still found.
    // Returns the number of datagrams missing as the kernel dropped them.
    size_t check_logs(std::vector<std::string>& faults) {
        Datagrams sent = read_record(sent_record());
        long drops_now = kernel_receive_drops();
        size_t dropped = drops_at_start_ >= 0 && drops_now >= drops_at_start_
                             ? static_cast<size_t>(drops_now - drops_at_start_)
                             : 0;
        size_t skipped = 0, next = 0;
        std::vector<std::string> gaps;
        for (auto& path : log_paths_) {
            std::string log = read_file(path);
            if (log.empty()) continue;
            Run whole = longest_run(sent, next, log, 0);
            if (whole.end_at == log.size()) {
                next = whole.end_i;
                continue;
            }
            Run with_gaps = longest_run(sent, next, log, dropped - skipped);
            if (with_gaps.end_at == log.size()) {
                skipped += with_gaps.skipped.size();
                for (size_t k : with_gaps.skipped)
                    gaps.push_back(path + ": datagram " + std::to_string(k) + " (" +
                                   hex(sent[k].substr(0, 16)) + ") is missing");
                next = with_gaps.end_i;
                continue;
            }
            std::string why = path + ": not a run of whole datagrams in the order sent (" +
                              std::to_string(log.size()) + " bytes); the longest run from " +
                              "datagram " + std::to_string(whole.start) + " matches " +
                              std::to_string(whole.end_at) + " bytes, then the log has " +
                              hex(log.substr(whole.end_at, 24));
            if (whole.end_i < sent.size())
                why += " where datagram " + std::to_string(whole.end_i) + " is " +
                       hex(sent[whole.end_i].substr(0, 24));
            why += "; the kernel dropped " + std::to_string(dropped) + " datagrams in the round" +
                   (drops_at_start_ < 0 ? " (not known outside a private network namespace)" : "");
            faults.push_back(why);
        }
        if (!gaps.empty())
            std::printf("round %d: %zu datagrams the kernel dropped are missing from the logs "
                        "(%zu dropped): %s\n",
                        number_, skipped, dropped, gaps.front().c_str());
        return skipped;
    }

    // The longest stretch of `log` from its start that is the datagrams of
    // `sent` one after the other, from one of them at or after `from` on,
    // with up to `gaps` datagrams left out inside it (never at its start).
    struct Run {
        size_t start = 0, end_i = 0, end_at = 0;
        std::vector<size_t> skipped;
    };
    static Run longest_run(const Datagrams& sent, size_t from, const std::string& log,
                           size_t gaps) {
        Run best;
        for (size_t start = from; start < sent.size(); ++start) {
            Run run;
            run.start = start;
            size_t i = start;
            while (i < sent.size() && run.end_at < log.size()) {
                if (log.compare(run.end_at, sent[i].size(), sent[i]) == 0) {
                    run.end_at += sent[i].size();
                    ++i;
                } else if (i > start && run.skipped.size() < gaps) {
                    run.skipped.push_back(i++);
                } else {
                    break;
                }
            }
            run.end_i = i;
            if (run.end_at == log.size()) return run;
            if (run.end_at > best.end_at) best = run;
        }
        return best;
    }
    std::mt19937_64 rng_;
    int number_;
    Ending ending_;
    // The controller takes 10-15 s to ask for a file. Alt+E then waits
    // behind such a request for longer than the bursts can pause for it,
    // and its packet (which no '!' asked for) would take a burst for the
    // controller's answer: there is no Alt+E in such a round.
    bool slow_;
    long ready_delay_ms_ = 0;
    TempDir dirs_[2];
    TempDir sent_dir_;
    Sim sim_;
    std::unique_ptr<Terminal> term_;
    std::map<std::string, std::string> files_;
    int dir_ = 0;
    std::vector<std::string> log_paths_;
    bool log_open_ = false;
    int loads_ = 0;
    std::vector<std::string> load_files_;
    int syncs_ = 0;
    int alt_e_count_ = 0;
    size_t hot_presses_ = 0, series_presses_ = 0;
    int script_loads_ = 0;
    size_t marker_index_ = 0;
    long drops_at_start_ = -1;
    std::thread bursts_;
    std::atomic<bool> stop_bursts_{false}, pause_bursts_{false};
};

TEST(Stress, TwoThreadsAroundDownloads) {
    uint64_t seed = env_number(
        "TAVREL_STRESS_SEED",
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    double seconds = static_cast<double>(env_number("TAVREL_STRESS_SECONDS", 30));
    std::printf("stress seed %llu (TAVREL_STRESS_SEED), %.0f s (TAVREL_STRESS_SECONDS)\n",
                static_cast<unsigned long long>(seed), seconds);
    std::fflush(stdout);
    SCOPED_TRACE("TAVREL_STRESS_SEED=" + std::to_string(seed));
    std::mt19937_64 seeds(seed);
    // TAVREL_STRESS_ROUND_SEED replays one round first (a failure names it).
    uint64_t first_round = env_number("TAVREL_STRESS_ROUND_SEED", 0);
    Totals totals;
    size_t faults_found = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        uint64_t round_seed = totals.rounds == 0 && first_round ? first_round : seeds();
        SCOPED_TRACE("round " + std::to_string(totals.rounds) + " seed " +
                     std::to_string(round_seed));
        Round round(round_seed, totals.rounds);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        round.play(std::min(8.0, seconds));
        if (round.ends_early()) round.end_early();
        auto faults = round.finish(totals);
        faults_found += faults.size() > 1 ? faults.size() - 1 : 0;
        for (auto& f : faults) ADD_FAILURE() << f;
        if (!faults.empty()) break;
    } while (std::chrono::steady_clock::now() < end);
    std::printf("stress: %d rounds, %zu transfers, %zu download requests served or refused in "
                "words, %zu datagrams (%zu to the controller, %zu from it, %zu of them dropped by "
                "the kernel), %zu faults found\n",
                totals.rounds, totals.transfers, totals.requests,
                totals.to_controller + totals.from_controller, totals.to_controller,
                totals.from_controller, totals.dropped, faults_found);
}

} // namespace
