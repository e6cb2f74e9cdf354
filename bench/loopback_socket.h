// A UDP socket bound to 127.0.0.1 on a free port, for the benchmarks' own
// peers.
#pragma once

#include <netinet/in.h>

// Returns the socket (-1 on failure) and fills in its address.
int loopback_udp_socket(sockaddr_in* address);
