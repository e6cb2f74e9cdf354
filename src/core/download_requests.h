// The threads' side of the download requests (request_queue.h has the
// queue and the request record): asking for a download, sending the command
// of the request that came to the head, and the lines for one refused or
// waiting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/request_queue.h"

struct Link;
struct ModesAndQuit;
struct RunState;

// The key that withdraws the download request that waits for the
// controller's '!' (the head of the queue): F12.
constexpr const char* WITHDRAW_KEY_NAME = "F12";

// Why a request was not served.
enum class NotSentWhy : uint8_t {
    program_ended, // the program ended (or was ending) first
    not_asked,     // the controller did not ask for it within the bound
    withdrawn,     // the user withdrew it
};

// Main thread: sends the head's command on the link when it is due, unless
// quit was asked for or a failed transfer stopped the run. The caller has
// received every datagram already waiting first.
void send_due_command(DownloadRequests& requests, Link& link, RunState& run_state,
                      const ModesAndQuit& modes);

// Key thread: adds the request and wakes the service loop, which sends its
// command when it is due. When the same hot key's request is the
// unanswered head, its command goes again instead, "[asked again]" is
// printed and the id of that request is returned. A request that waits behind one the controller
// has not asked for yet gets a line saying so and which key withdraws that one. When the queue is
// full or the program is ending: a red line, the failure of an unattended run noted, and 0.
uint32_t ask_download(DownloadRequests& requests, RunState& run_state, const ModesAndQuit& modes,
                      const DownloadRequest& request);

// The line for a request refused: "\n\r[Not sent: ...]\n\r" naming the file
// (or what would have named it) and why.
void describe_unserved(const DownloadRequest& request, NotSentWhy why, char* line, size_t capacity);
// The same line in red, and the failure of the run (run_state): a request the
// controller never asked for, or a transfer that did not happen.
void say_not_sent(RunState& run_state, const DownloadRequest& request, NotSentWhy why);
