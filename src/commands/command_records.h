// The records a command line may touch, made by whoever carries the line
// out (the terminal: the command prompt, F4, --run) from its session: the
// key thread's (commands run there), so nothing of the main thread's
// transfers is in it. References, made on the stack; the records outlive
// the command.
#pragma once

#include "commands/command_limits.h"
#include "commands/script_state.h"
#include "core/link_record.h"
#include "core/request_queue.h"
#include "core/shared_records.h"
#include "core/unattended.h"

struct CommandRecords {
    Link& link;                          // /senddata, /sendcmd, /sendhex
    RunState& run_state;                 // the outcome, unattended bounds
    ModesAndQuit& modes;                 // /quit, Alt+X in a pause or a script
    DownloadRequests& download_requests; // the load commands
    ScriptState& script_state;           // the running script's tables and stop
    const CommandLimits& command_limits; // a load's wait, a script's lines
};
