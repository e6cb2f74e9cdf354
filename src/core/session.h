// The session: everything one run of the terminal keeps, in one object that
// the terminal (app/terminal.h) owns and passes by reference to the two
// threads and to every function that needs a part of it (the shape of
// libuv's loop record).
// Nothing of it is global; a test makes a fresh one. Each record says which
// thread touches it and what guards it; docs/architecture.md has the table.
// The settings are not part of it (core does not name them): the terminal
// holds them beside it (their record is in src/settings/) and gives them to
// what uses them.
#pragma once

#include "core/command_limits.h"
#include "core/current_dir.h"
#include "core/download_state.h"
#include "core/link_record.h"
#include "core/request_queue.h"
#include "core/run_report.h"
#include "core/script_state.h"
#include "core/shared_records.h"
#include "core/unattended.h"

struct Session {
    ModesAndQuit modes;                 // atomics: modes and the quit request
    LogState log_state;                 // opened by the key thread, written by the main thread
    RunMode run_mode;                   // set at start-up; its outcome and clocks are atomics
    DownloadRequests download_requests; // the one meeting point of the threads
    Link link;                          // the main thread's: sockets and receive buffer
    ScriptState script_state;           // key thread only: the running script's tables and stop
    CommandLimits command_limits;       // set before the run, read by the key thread
    DownloadState download;             // the main thread's: its transfers (packet, result)
    RunReport run_report;               // the main thread's: --report's lines until the end
    WorkDir work_dir;                   // both threads, under its lock: the directory as shown
};

// Sets the quit request and wakes both threads and any wait for a download.
void request_quit(Session& session);
