// The physical limit of a stop-and-wait link here: one 260-byte datagram out,
// one byte back, on loopback, between two processes (as the terminal and the
// controller simulator are), each on the CPU given (ANY_CPU: where the
// scheduler puts it).
#pragma once

struct PingPong {
    double rate;          // round trips per second, timed by the answering end
                          // from the first datagram to the last, as the
                          // simulator times a download
    double cpu_ns_each;   // CPU time of both ends per round trip
    double sender_cpu_ns; // of which the sender's
};

// Measures `round_trips` exchanges after a warm-up.
PingPong udp_ping_pong(int round_trips, int sender_cpu, int answerer_cpu);
