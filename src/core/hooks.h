// The two places where the terminal core calls up into the download
// subsystem: the service loop serving a download request, and the receive
// path meeting a '!' while a download is awaited. The application fills
// these in at start-up (app/hooks.cpp); left empty, nothing happens.
#pragma once

struct CoreHooks {
    void (*serve_download)();      // main thread, at the top of a pass
    void (*on_download_trigger)(); // main thread, from the receive path
};

extern CoreHooks core_hooks;
