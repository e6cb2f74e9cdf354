#include "app/serve_request.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/download_requests.h"
#include "core/link.h"
#include "core/link_record.h"
#include "core/shared_records.h"
#include "core/text.h"
#include "core/unattended.h"
#include "download/download.h"
#include "download/download_report.h"
#include "download/transfer_records.h"
#include "settings/settings_state.h"

namespace {

// The controller's command line holds at most this many bytes, the
// carriage return included.
constexpr size_t RUN_COMMAND_SIZE = 128;

using ParamList = char[LIST_ENTRIES][LIST_ENTRY_SIZE];

void copy_run_params(SettingsState& settings_state, ParamList params) {
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    std::memcpy(params, settings_state.values.run_params, sizeof(ParamList));
    for (int i = 0; i < LIST_ENTRIES; ++i) params[i][LIST_ENTRY_SIZE - 1] = 0;
}

// The series' entry `index`, when there is one (else name is empty).
bool series_entry(SettingsState& settings_state, int index, char* name) {
    name[0] = 0;
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    if (index < 0 || index >= LIST_ENTRIES || settings_state.values.auto_files[index][0] == 0)
        return false;
    copy_bytes_text(name, FILE_NAME_SIZE, settings_state.values.auto_files[index],
                    strnlen(settings_state.values.auto_files[index], LIST_ENTRY_SIZE));
    return true;
}

// Decides which file goes: the program for a hot-key download, the series'
// entry, or the name the request carries (a load command, Alt+E). The name
// is taken here, once: the transfer and the run command after it use it.
void choose_file(SettingsState& settings_state, const DownloadRequest& request, char* name) {
    switch (request.kind) {
    case RequestKind::hot_key: {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        copy_text(name, FILE_NAME_SIZE, settings_state.values.run_program);
        break;
    }
    case RequestKind::series: series_entry(settings_state, request.series_index, name); break;
    case RequestKind::load:
    case RequestKind::typed_name: copy_text(name, FILE_NAME_SIZE, request.name); break;
    }
}

// The run command after a download, a datagram per piece: the file's name
// (or "runr"), then a blank and each parameter, then CR.
void send_run_pieces(Link& link, RunState& run_state, SettingsState& settings_state,
                     AfterTransfer after, const char* name) {
    if (after == AfterTransfer::send_runr)
        send_to_link(link, run_state, "runr", 4);
    else
        send_to_link(link, run_state, name, std::strlen(name));
    ParamList params;
    copy_run_params(settings_state, params);
    for (int i = 0; i < LIST_ENTRIES && params[i][0]; ++i) {
        send_to_link(link, run_state, " ", 1);
        send_to_link(link, run_state, params[i], std::strlen(params[i]));
    }
    send_to_link(link, run_state, "\r", 1);
}

// After a file of the series, the next one is asked for: a request of its
// own that keeps the series' place at the head of the queue (requests asked
// while the series runs come after it), whose "LOAD\r" makes the controller
// ask with a '!'. Once the program is quitting it is refused in words.
void ask_next_of_series(SettingsState& settings_state, DownloadRequests& requests,
                        RunState& run_state, int index) {
    char next[FILE_NAME_SIZE];
    if (!series_entry(settings_state, index, next)) return; // the series is over
    DownloadRequest request;
    request.kind = RequestKind::series;
    request.series_index = index;
    copy_text(request.command, sizeof request.command, "LOAD\r");
    uint32_t id = 0;
    if (!requests.push_front(request, &id))
        say_not_sent(run_state, request, NotSentWhy::program_ended);
}

} // namespace

void serve_download_request(TransferRecords& transfer, DownloadRequests& requests,
                            SettingsState& settings_state, const DownloadRequest& request) {
    char name[FILE_NAME_SIZE];
    choose_file(settings_state, request, name);
    download_and_report(transfer, name);
    // What follows happens whether the transfer succeeded or not, except in
    // an unattended run that the failure stopped: the old program is not
    // run, and the series goes no further.
    if (run_stopped(transfer.run_state)) return;
    if (request.kind == RequestKind::series)
        ask_next_of_series(settings_state, requests, transfer.run_state, request.series_index + 1);
    else if (request.after != AfterTransfer::nothing)
        send_run_pieces(transfer.link, transfer.run_state, settings_state, request.after, name);
}

ExitCode send_run_command(Link& link, RunState& run_state, SettingsState& settings_state,
                          const char* name) {
    char program[FILE_NAME_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        copy_text(program, sizeof program, settings_state.values.run_program);
    }
    if (program[0] == 0) return EXIT_OK;
    ParamList params;
    copy_run_params(settings_state, params);

    char line[RUN_COMMAND_SIZE + 1];
    size_t length = copy_text(line, sizeof line, name ? name : program);
    bool fits = std::strlen(name ? name : program) < RUN_COMMAND_SIZE;
    for (int i = 0; fits && i < LIST_ENTRIES && params[i][0]; ++i) {
        int n = std::snprintf(line + length, sizeof line - length, " %s", params[i]);
        fits = n >= 0 && length + static_cast<size_t>(n) < RUN_COMMAND_SIZE;
        if (fits) length += static_cast<size_t>(n);
    }
    // A command cut short would run the program with other parameters than
    // the operator set: one that does not fit is not sent at all.
    if (!fits) {
        con_line(COLOR_RED, "[Run command longer than %d bytes not sent]\n",
                 static_cast<int>(RUN_COMMAND_SIZE));
        return EXIT_COMMAND_ERROR;
    }
    line[length++] = '\r';
    send_to_link(link, run_state, line, length);
    return EXIT_OK;
}
