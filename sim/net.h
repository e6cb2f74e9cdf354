// UDP sockets and IPv4 addresses.
#pragma once

#include "os.h"

#include <string>

std::string to_string(const sockaddr_in& addr);
bool parse_ipv4(const std::string& text, int port, sockaddr_in& out);
bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b);

// Opens a blocking UDP socket bound to addr:port; fills in the bound address
// (with the real port). Returns -1 and prints why on failure. The port may be
// shared with sockets that open_peer_udp opens.
int open_udp(const std::string& addr, int port, sockaddr_in& bound);

// A second socket on the bound address of a socket from open_udp, connected
// to `peer`: the system hands it every datagram from that peer, and its
// sends take the route kept for the connection instead of looking one up per
// datagram. Returns -1 on failure, and always where the system cannot
// share a port (Windows).
int open_peer_udp(const sockaddr_in& bound, const sockaddr_in& peer);

// The local address the system would use to reach `to` (no packet is sent).
bool local_address_towards(const sockaddr_in& to, in_addr& out);
