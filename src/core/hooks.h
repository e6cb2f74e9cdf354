// The one place where the terminal core calls up into the download
// subsystem: the service loop runs the transfer of a request it took from
// the queue (core/download_requests.h), and what follows it. The application
// fills it in at start-up (app/hooks.cpp); left empty, nothing happens.
#pragma once

struct DownloadRequest;
struct Session;

struct CoreHooks {
    // main thread, from the service loop
    void (*serve_request)(Session&, const DownloadRequest&);
};

extern CoreHooks core_hooks;
