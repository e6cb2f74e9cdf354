// The calls the unit tests make on a whole session: each builds the view
// the terminal builds (app/session_views.h) from the test's fresh session
// and calls down with it, as the terminal does. The functions themselves
// take the view; these only spare each test the line that builds it.
#pragma once

#include "app/serve_request.h"
#include "app/session_views.h"
#include "commands/script_runner.h"
#include "commands/slash_commands.h"
#include "download/download.h"
#include "download/download_report.h"
#include "download/exchange.h"

inline CommandStatus run_slash_command(Session& session, const Tokens& line) {
    CommandRecords records = command_records(session);
    return run_slash_command(records, line);
}

inline CommandStatus run_script(Session& session, const Tokens& line,
                                CommandLineAction run_command) {
    CommandRecords records = command_records(session);
    return run_script(records, line, run_command);
}

inline CommandStatus run_script_file(Session& session, const char* name,
                                     CommandLineAction run_command) {
    CommandRecords records = command_records(session);
    return run_script_file(records, name, run_command);
}

inline int exchange_packet(Session& session, const DownloadPacket& packet) {
    TransferRecords transfer = transfer_records(session);
    return exchange_packet(transfer, packet);
}

inline void download_file_named(Session& session, char* name) {
    TransferRecords transfer = transfer_records(session);
    download_file_named(transfer, name);
}

inline void download_and_report(Session& session, char* name) {
    TransferRecords transfer = transfer_records(session);
    download_and_report(transfer, name);
}

inline void serve_download_request(Session& session, const DownloadRequest& request) {
    TransferRecords transfer = transfer_records(session);
    serve_download_request(transfer, session.download_requests, session.settings_state, request);
}

inline LinkServed serve_waiting_link_datagrams(Session& session, LinkHost& host) {
    LinkRecords loop = link_records(session);
    return serve_waiting_link_datagrams(loop, host);
}

inline bool handle_link_batch(Session& session, LinkHost& host, int count) {
    LinkRecords loop = link_records(session);
    return handle_link_batch(loop, host, count);
}
