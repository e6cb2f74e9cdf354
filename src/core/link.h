// The link to the controller: the sockets, their set-up and the service loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/receive.h"
#include "platform/platform.h"

// The link and its service loop's own state, libuv's loop record in shape:
// run_link makes the one the program has and passes it by reference to the
// loop's functions; a test makes a fresh one and attaches it. Only the main
// thread touches it, but for `socket`: the key thread sends on it while the
// main thread may replace it (reconnection), so the send and the swap hold
// `lock`, and a send never goes out on a closed socket or on a number reused
// by another socket.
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
    // Each receive of the loop lands here; the handlers are given its bytes.
    unsigned char receive_buffer[RX_CAPACITY];
};

// The link that send_to_link, receive_link_reply and the link-drop notes
// below use: run_link attaches its own once, before setting it up; tests
// attach a fresh one. With none attached a send fails as on a closed socket.
void attach_link(Link* link);

// The only way to send to the controller: one datagram per call. Returns the
// bytes sent, or -1 after printing "send() failed" with the system's text.
int send_to_link(const void* bytes, size_t length);

// The download protocol's receive of the controller's answer: the next
// datagram on the link, waiting at most timeout_ms (PLAT_TIMED_OUT when none
// came), as plat_recv_wait. Main thread only (the service loop's transfers).
int receive_link_reply(unsigned char* buffer, size_t capacity, int timeout_ms);

// The controller dropped the link (an empty datagram) while the download was
// reading the link socket: the service loop reconnects before it goes on, as
// when it receives the empty datagram itself. take_link_drop tells whether a
// drop was noted since it was last asked, and forgets it.
void note_link_dropped();
bool take_link_drop();

// Refuses every request still waiting, each with a line in words; in an
// unattended run the exit code then says a file asked for was not sent (3
// when the controller never asked, 2 for a name typed at Alt+E). The
// program's end calls it.
void refuse_waiting_requests();

// Sets the link up and serves it until the program ends; returns only through
// the process exit (code 0 on quit or a link receive failure, 1 when a set-up
// step fails).
[[noreturn]] void run_link();
