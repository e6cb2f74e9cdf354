// The views the terminal gives the layers below: each a few references to
// the session's records, made on the stack where a call goes down, its type
// saying which thread may use it. A lower layer never names the session.
#pragma once

#include "app/session.h"
#include "commands/command_records.h"
#include "core/link.h"
#include "download/transfer_records.h"

// The service loop's records: the main thread's.
inline LinkRecords link_records(Session& session) {
    return {session.link,  session.log_state,         session.run_state,
            session.modes, session.download_requests, session.work_dir};
}

// A transfer's records: the main thread's (the service loop runs every
// transfer).
inline TransferRecords transfer_records(Session& session) {
    return {session.link, session.download, session.run_state, session.run_report};
}

// A command line's records: the key thread's.
inline CommandRecords command_records(Session& session) {
    return {session.link,         session.run_state,     session.modes, session.download_requests,
            session.script_state, session.command_limits};
}
