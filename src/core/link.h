// The link to the controller: the sockets, their set-up and the service loop.
#pragma once

#include <cstddef>

#include "core/link_record.h"
#include "core/link_send.h"

struct Session;

// The download protocol's receive of the controller's answer: the next
// datagram on the link, waiting at most timeout_ms (PLAT_TIMED_OUT when none
// came), as plat_recv_wait. Main thread only (the service loop's transfers).
int receive_link_reply(Link& link, unsigned char* buffer, size_t capacity, int timeout_ms);

// The controller dropped the link (an empty datagram) while the download was
// reading the link socket: the service loop reconnects before it goes on, as
// when it receives the empty datagram itself. take_link_drop tells whether a
// drop was noted since it was last asked, and forgets it.
void note_link_dropped(Link& link);
bool take_link_drop(Link& link);

// Refuses every request still waiting, each with a line in words; in an
// unattended run the exit code then says a file asked for was not sent (3
// when the controller never asked, 2 for a name typed at Alt+E). The
// program's end calls it.
void refuse_waiting_requests(Session& session);

// Sets the session's link up and serves it until the program ends; returns
// only through the process exit (code 0 on quit or a link receive failure, 1
// when a set-up step fails).
[[noreturn]] void run_link(Session& session);
