// A burst of pseudo-random datagrams to the terminal, paced so that a
// receiver that keeps up loses nothing.
#pragma once

#include <cstdint>
#include <string>

struct Sim;

struct FloodRequest {
    long count = 0;
    long min_length = 0;
    long max_length = 0;
    uint64_t seed = 1;
    std::string file; // if set, receives the concatenation of all bytes sent
};

void run_flood(Sim& sim, const FloodRequest& req);
