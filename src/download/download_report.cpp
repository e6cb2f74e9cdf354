// What is told of a transfer's end: a red line when the file did not reach
// its last ACK, one plain line for machines when the output is not a
// terminal, and the exit code of an unattended run.
#include "download/download_report.h"

#include <cstdio>

#include "core/console.h"
#include "core/session.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "download/download.h"
#include "download/transfer_result.h"
#include "platform/platform.h"

namespace {

void report_failure(const TransferResult& result, const char* reason) {
    set_color(COLOR_RED);
    if (result.file[0])
        con_printf("Download of %s failed: %s\n\r", ShownName(result.file).text, reason);
    else
        con_printf("Download failed: %s\n\r", reason);
    // "Cannot open file" leaves green in force.
    set_color(result.end == TransferEnd::cannot_open ? COLOR_GREEN : COLOR_NORMAL);
}

void report_for_machines(const TransferResult& r, const char* reason) {
    con_printf("\ntransfer %s size %u blocks %d time %u.%03u %s%s\n", r.file,
               static_cast<unsigned>(r.size), static_cast<int>(r.blocks),
               static_cast<unsigned>(r.elapsed_ms / 1000),
               static_cast<unsigned>(r.elapsed_ms % 1000), reason[0] ? "failed: " : "ok", reason);
}

} // namespace

void download_and_report(Session& session, char* name) {
    RunMode& run_mode = session.run_mode;
    run_mode.transfer_running = true;
    download_file_named(session, name);
    const TransferResult& result = session.download.transfer_result;
    char reason[160];
    describe_transfer_end(result, reason, sizeof reason);
    if (reason[0]) {
        report_failure(result, reason);
        note_run_failure(run_mode, EXIT_TRANSFER_FAILED);
    }
    if (!plat_out_is_terminal()) report_for_machines(result, reason);
    note_link_activity(run_mode);
    run_mode.transfer_running = false;
}
