// Command-line options of the simulator and their parser.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>

// Faults injected into the download replies. Packets are numbered per
// download: 0 is the information packet, 1.. are the data packets.
struct FaultOptions {
    std::map<long, long> nak;          // packet -> NAK its first N arrivals
    std::map<long, uint8_t> bad_reply; // packet -> answer this single byte
    long silent_from = -1;             // never answer this packet or later
    double drop_rate = 0.0;            // drop each reply with this probability
    uint64_t seed = 1;                 // seed of the fault PRNG
    std::set<long> dup_reply;          // send the reply twice
    std::map<long, long> delay_ms;     // delay the reply by milliseconds
    std::set<long> empty_at;           // empty datagram instead of the reply
    std::set<long> garbage_at;         // 16 random non-ACK/NAK bytes instead
    double nak_rate = 0.0;             // NAK each packet with this probability
    double delay_rate = 0.0;           // delay each reply with this probability
    long delay_rate_ms = 0;            // ... by 1 to this many milliseconds
};

struct Options {
    std::string addr = "127.0.0.1";
    int port = 0;
    std::string save_dir = ".";
    std::string record;
    std::string record_sent;   // every console datagram sent to the terminal
    std::string ready_file;    // gets "PORT PID" once the port is bound
    long hold_console_ms = -1; // >= 0: console waits while a download runs
    int p23_port = 23;
    long pace_us = -1; // < 0: pace floods by the send queue
    bool no_echo = false;
    // The answer to a load command (one datagram), escapes taken.
    std::string ready_text = "\r\nReady to receive a file!\r\n";
    long ready_delay_ms = 0; // the answer to a load command comes this late
    long lose_loads = 0;     // the first N load commands get no answer
    // Sent after the last ACK of a file instead of "Loaded NAME (N bytes)".
    std::string loaded_text;
    FaultOptions faults;
};

void print_usage(FILE* out);

// Returns -1 when the simulator should run, otherwise the exit code
// (0 after --help, 2 after a bad option).
int parse_options(int argc, char** argv, Options& out);
