// The link's record in the session: the sockets, the receive buffer and the
// service loop's own state. Data only; link.h has what acts on it.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/shared_records.h"
#include "platform/platform.h"

// The most a receive takes from one datagram.
constexpr int RX_CAPACITY = 2048;
// The most datagrams the service loop takes from the link at once (those
// already waiting when it looks).
constexpr int RX_BATCH = 16;

// A controller's address as the link is set up with it: the server as given
// (a name or dotted text, terminated) and the port.
struct ControllerAddress {
    char server[SERVER_TEXT_SIZE] = "";
    int32_t port = 0;
};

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
    // The link could not be set up again after a drop: the service loop ends
    // at once and the run with exit code 1.
    bool set_up_failed = false;
    // A transfer ended and the loop has not yet waited long enough for the
    // controller's text after it (a wait that found the link readable, or
    // one that lasted the settling quiet): before the next command goes
    // out, that text is let come (and go through the receive path) first.
    bool settle_before_command = false;
    // A refusal was told since the controller was last heard from: a forged
    // or repeated one must not fill the screen.
    bool refusal_told = false;
    // The controller as the link was last set up with it (the server as
    // given and the port): the lines about the link name it, also after a
    // change of directory whose settings name another controller (the link
    // keeps to this one until it is set up again). Written by the main thread
    // at set-up, read by the key thread after a reload: both under `lock`.
    char linked_server[SERVER_TEXT_SIZE] = "";
    int32_t linked_port = 0;
    // Each receive of the loop lands here; the handlers are given its bytes.
    unsigned char receive_buffer[RX_CAPACITY];
    // The datagrams taken from the link at once: datagram i at
    // batch_buffer + i * RX_CAPACITY, its length or failure in batch[i].
    unsigned char batch_buffer[RX_BATCH * RX_CAPACITY];
    PlatDatagram batch[RX_BATCH];
};
