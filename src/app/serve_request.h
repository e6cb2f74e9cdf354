// What a download request starts and what follows it: the file chosen for
// the request (from the settings or the request), the transfer, the next
// file of the auto-download series and the run commands. The terminal's
// LinkHost::serve_request at work: it joins the settings, the queue and the
// download.
#pragma once

#include "core/unattended.h"

struct DownloadRequest;
struct Session;
struct SettingsState;

// Main thread, from the service loop: runs the transfer of a request the
// loop took (answering a '!', or Alt+E's without one) and what follows it.
void serve_download_request(Session& session, SettingsState& settings_state,
                            const DownloadRequest& request);
// F5 and Alt+F5: the run command for name (nullptr: the program name) and
// the parameters, in one datagram. One that does not fit is not sent (told
// in red): EXIT_COMMAND_ERROR, for the caller to note as the run's failure.
ExitCode send_run_command(Session& session, SettingsState& settings_state, const char* name);
