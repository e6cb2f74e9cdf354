// UDP sockets and IPv4 addresses.
#pragma once

#include <netinet/in.h>
#include <string>

std::string to_string(const sockaddr_in& addr);
bool parse_ipv4(const std::string& text, int port, sockaddr_in& out);
bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b);

// Opens a non-blocking UDP socket bound to addr:port; fills in the bound
// address (with the real port). Returns -1 and prints why on failure.
int open_udp(const std::string& addr, int port, sockaddr_in& bound);

// The local address the system would use to reach `to` (no packet is sent).
bool local_address_towards(const sockaddr_in& to, in_addr& out);
