// The link to the controller: the sockets, their set-up and the service loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/receive.h"
#include "platform/platform.h"

// The link and its service loop's own state, part of the session. Only the
// main thread touches it, but for `socket`: the key thread sends on it while
// the main thread may replace it (reconnection), so the send and the swap
// hold `lock`, and a send never goes out on a closed socket or on a number
// reused by another socket.
struct Link {
    std::mutex lock;
    PlatSocket socket = PLAT_INVALID_SOCKET;        // to the controller
    PlatSocket reply_socket = PLAT_INVALID_SOCKET;  // broadcast mode's replies
    PlatSocket port23_socket = PLAT_INVALID_SOCKET; // optional
    // The last pass received a datagram: the next asks again before waiting.
    bool was_busy = false;
    // A download received the empty datagram: reconnect before going on.
    bool dropped = false;
    // The request that the first '!' of the datagram being written answers:
    // the head of the queue, armed, its command sent before the datagram
    // arrived. Once answered, the rest of the datagram answers nothing.
    uint32_t answering = 0;
    // A refusal was told since the controller was last heard from: a forged
    // or repeated one must not fill the screen.
    bool refusal_told = false;
    // Each receive of the loop lands here; the handlers are given its bytes.
    unsigned char receive_buffer[RX_CAPACITY];
};

struct Session;

// The only way to send to the controller: one datagram per call, on the
// session's link (either thread). Returns the bytes sent, or -1 after
// printing "send() failed" with the system's text; before the link is set
// up the send fails as on a closed socket.
int send_to_link(Session& session, const void* bytes, size_t length);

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
