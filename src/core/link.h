// The link to the controller: the sockets, their set-up and the service loop.
#pragma once

#include <cstddef>

#include "platform/platform.h"

// The only way to send to the controller: one datagram per call. Returns the
// bytes sent, or -1 after printing "send() failed" with the system's text.
int send_to_link(const void* bytes, size_t length);

// The socket the download protocol reads its replies from.
PlatSocket link_socket_now();

// Sets the link up and serves it until the program ends; returns only through
// the process exit (code 0 on quit or a link receive failure, 1 when a set-up
// step fails).
[[noreturn]] void run_link();
