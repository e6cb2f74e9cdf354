// The link to the controller: the sockets, their set-up and the service loop.
#pragma once

#include <cstddef>

#include "core/link_record.h"
#include "core/link_send.h"
#include "core/request_queue.h"

struct LogState;
struct ModesAndQuit;
struct RunState;
struct WorkDir;

// What the service loop asks of whoever runs it: the controller's address,
// asked again at every set-up of the link (the start and each
// reconnection), and the transfer of a request the loop took from the
// queue, and what follows it (the next file of a series, the run commands).
// Called on the main thread, from the loop's own pass, never from inside the
// writing of a datagram.
class LinkHost {
  public:
    virtual ControllerAddress controller_address() = 0;
    virtual void serve_request(const DownloadRequest& request) = 0;

  protected:
    ~LinkHost() = default;
};

// The records the service loop serves, made by the terminal from its
// session and given to run_link and the receive passes: the main thread's
// only (the key thread has its own records and sends through send_to_link).
// References, made on the stack; the records outlive the loop.
struct LinkRecords {
    Link& link;
    LogState& log_state;
    RunState& run_state;
    ModesAndQuit& modes;
    DownloadRequests& download_requests;
    WorkDir& work_dir; // the title shows it at every set-up
};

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

// A datagram from the controller (1 byte or more), received at `arrived`,
// as the service loop handles it: logged whole; when the head request waits
// for its '!' and its command went out before `arrived`, written plain up to
// and with the first '!', the request that '!' answers taken from the queue
// (DownloadRequests::take_answered) and served (host.serve_request), then
// the rest written; otherwise written as the controller's text. Main thread
// only.
void handle_link_datagram(LinkRecords& loop, LinkHost& host, const unsigned char* bytes, int length,
                          RequestClock::time_point arrived);

// Every datagram already waiting on the link (up to RX_BATCH), taken with
// one receive and handled in the order they came: each with data logged
// whole, their text shown together as one piece (colours set where they
// change), a '!' that answers the head request served where it is (the text
// before it written first, the rest after the transfer); an empty datagram
// among them reconnects, a failed receive is handled as the loop handles it,
// each after the datagrams before it. Main thread only.
enum class LinkServed {
    nothing,   // no datagram was waiting
    datagrams, // the waiting datagrams were handled
    pass_ends, // an empty datagram: the link was set up again
};
LinkServed serve_waiting_link_datagrams(LinkRecords& loop, LinkHost& host);
// The same for the `count` datagrams a receive has put in the link's batch
// (Link::batch, Link::batch_buffer): every one with data logged whole, then
// their text shown together; an empty or failed one (always the last)
// handled after them as a receive of its own. False when the pass ends here
// (a reconnection).
bool handle_link_batch(LinkRecords& loop, LinkHost& host, int count);

// Refuses every request still waiting, each with a line in words; in an
// unattended run the exit code then says a file asked for was not sent (3
// when the controller never asked, 2 for a name typed at Alt+E). The
// program's end calls it.
void refuse_waiting_requests(DownloadRequests& requests, RunState& run_state);

// Sets the link up and serves it until the quit request or a
// receive failure on the link, then shuts it down (every waiting request
// refused in words, the sockets closed, the title put back). Returns the
// run's exit code: EXIT_STARTUP when the link cannot be set up (at the start
// or on reconnection; then nothing else is done), otherwise the orderly end's
// code (run_exit_code: EXIT_LINK_FAILED after a receive failure of an
// unattended run). The caller ends the program with it.
int run_link(LinkRecords& loop, LinkHost& host);
