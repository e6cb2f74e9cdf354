// The records a transfer works on, made by the terminal from its session and
// given to the transfer functions: the main thread's only (every transfer
// runs in the service loop). References, made on the stack; the records
// outlive the transfer. The key thread's sends (F5's run command) take the
// link and the run mode alone.
#pragma once

struct DownloadState;
struct Link;
struct RunState;
struct RunReport;

struct TransferRecords {
    Link& link;              // the packets out, the answers in
    DownloadState& download; // the packet, the read-ahead, progress, how it ended
    RunState& run_state;     // the outcome, the transfer's activity
    RunReport& run_report;   // a line per transfer
};
