// The session's side of the download requests (request_queue.h has the
// queue and the request record): asking for a download, sending the command
// of the request that came to the head, and the line for one refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/request_queue.h"

struct Session;

// Sends the head's command when it is due (after a push, and whenever the
// head changed).
void send_due_command(Session& session);

// Adds the request and sends its command when it is due; when the queue is
// full, a red line, the failure of an unattended run noted, and 0.
uint32_t ask_download(Session& session, const DownloadRequest& request);

// The line for a request refused: "\n\r[Not sent: ...]\n\r" naming the file
// (or what would have named it) and why.
void describe_unserved(const DownloadRequest& request, char* line, size_t capacity);
