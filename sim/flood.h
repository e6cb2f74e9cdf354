// A burst of pseudo-random datagrams to the terminal, paced so that a
// receiver that keeps up loses nothing: on this host the flood waits while
// the receiver's socket queue is well filled.
#pragma once

#include <cstdint>
#include <string>

struct Sim;

struct FloodRequest {
    long count = 0;
    long min_length = 0;
    long max_length = 0;
    uint64_t seed = 1;
    std::string file;         // if set, receives the concatenation of all bytes sent
    std::string lengths_file; // if set, receives each datagram's length, one a line
};

void run_flood(Sim& sim, const FloodRequest& req);
