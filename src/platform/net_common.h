// What the two socket back ends share (net_common.cpp): the IPv4 address
// record, connecting and binding. Each back end gives net_fail and
// net_after_bind.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#endif

#include "platform/platform.h"

// An IPv4 address (network byte order) and port (host order) as the socket
// calls take them.
sockaddr_in make_address(uint32_t address, uint16_t port);

// Notes the system's error of the socket call that just failed for
// plat_last_error, and returns -1.
int net_fail();

// What a back end does to a socket just bound for anybody's datagrams
// (Windows: an ICMP error must not fail its next receive; POSIX: nothing).
void net_after_bind(PlatSocket s);
