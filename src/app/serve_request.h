// What a download request starts and what follows it: the file chosen for
// the request (from the settings or the request), the transfer, the next
// file of the auto-download series and the run commands. The terminal's
// LinkHost::serve_request at work: it joins the settings, the queue and the
// download.
#pragma once

#include "core/unattended.h"

class DownloadRequests;
struct DownloadRequest;
struct Link;
struct RunState;
struct SettingsState;
struct TransferRecords;

// Main thread, from the service loop: runs the transfer of a request the
// loop took (answering a '!', or Alt+E's without one) and what follows it:
// the settings name the file and the run parameters, the next of a series
// goes back to the head of requests.
void serve_download_request(TransferRecords& transfer, DownloadRequests& requests,
                            SettingsState& settings_state, const DownloadRequest& request);
// F5 and Alt+F5: the run command for name (nullptr: the program name) and
// the parameters, in one datagram. One that does not fit is not sent (told
// in red): EXIT_COMMAND_ERROR, for the caller to note as the run's failure.
// Key thread (a hot key): sends on the link as send_to_link does.
ExitCode send_run_command(Link& link, RunState& run_state, SettingsState& settings_state,
                          const char* name);
