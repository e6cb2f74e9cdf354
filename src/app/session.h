// The session: everything one run of the terminal keeps, in one object that
// the terminal (app/terminal.h) owns (the shape of libuv's loop record). The
// layers below never name it: the terminal gives each call the records it
// uses, or its layer's view of them (app/session_views.h). Each record's
// type sits beside the code that acts on it.
// Nothing of it is global; a test makes a fresh one. Each record says which
// thread touches it and what guards it; docs/architecture.md has the table.
#pragma once

#include "commands/command_limits.h"
#include "commands/script_state.h"
#include "core/current_dir.h"
#include "core/link_record.h"
#include "core/request_queue.h"
#include "core/run_report.h"
#include "core/shared_records.h"
#include "core/unattended.h"
#include "download/download_state.h"
#include "settings/settings_state.h"

struct Session {
    SettingsState settings_state;       // both threads, the values under its lock
    ModesAndQuit modes;                 // atomics: modes and the quit request
    LogState log_state;                 // opened by the key thread, written by the main thread
    RunState run_state;                 // set at start-up; its outcome and clocks are atomics
    DownloadRequests download_requests; // the one meeting point of the threads
    Link link;                          // the main thread's: sockets and receive buffer
    ScriptState script_state;           // key thread only: the running script's tables and stop
    CommandLimits command_limits;       // set before the run, read by the key thread
    DownloadState download;             // the main thread's: its transfers (packet, result)
    RunReport run_report;               // the main thread's: --report's lines until the end
    WorkDir work_dir;                   // both threads, under its lock: the directory as shown
};
