// A burst of pseudo-random datagrams to the terminal, paced so that a
// receiver that keeps up loses nothing: on this host the flood waits while
// the receiver's socket queue is well filled.
#pragma once

#include "link.h"
#include "os.h"

#include <cstdint>
#include <string>

struct FloodRequest {
    long count = 0;
    long min_length = 0;
    long max_length = 0;
    uint64_t seed = 1;
    std::string file;         // if set, receives the concatenation of all bytes sent
    std::string lengths_file; // if set, receives each datagram's length, one a line
};

// What a flood sends with, as the controller has it.
struct FloodLink {
    int fd = -1;              // the controller's socket
    sockaddr_in to{};         // the terminal
    Outbox* outbox = nullptr; // what it has queued goes first
    long pace_us = -1;        // --pace-usec (< 0: paced by the queues)
};

// Returns when the flood is over or a stop was requested.
void run_flood(const FloodLink& link, const FloodRequest& req);
