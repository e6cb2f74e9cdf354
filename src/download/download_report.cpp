// What is told of a transfer's end: a red line when the file did not reach
// its last ACK, one plain line for machines when the output is not a
// terminal, and the exit code of an unattended run.
#include "download/download_report.h"

#include <cstdio>

#include "core/console.h"
#include "core/run_report.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "download/download.h"
#include "download/transfer_records.h"
#include "download/transfer_result.h"
#include "platform/platform.h"

namespace {

constexpr size_t FAILURE_LINE_SIZE = VISIBLE_GROWTH * ShownName::NAME_SIZE + 200;

// The red line, which is also the failure's reason in the report (into line,
// FAILURE_LINE_SIZE bytes).
void report_failure(const TransferResult& result, const char* reason, char* line) {
    if (result.file[0])
        std::snprintf(line, FAILURE_LINE_SIZE, "Download of %s failed: %s",
                      ShownName(result.file).text, reason);
    else
        std::snprintf(line, FAILURE_LINE_SIZE, "Download failed: %s", reason);
    // "Cannot open file" leaves green in force.
    con_line_then(COLOR_RED, result.end == TransferEnd::cannot_open ? COLOR_GREEN : COLOR_NORMAL,
                  "%s\n\r", line);
}

// "transfer NAME size N blocks M time S.mmm ok" (or "failed: " and the reason).
void machine_line(const TransferResult& r, const char* reason, char* line, size_t capacity) {
    std::snprintf(line, capacity, "transfer %s size %u blocks %d time %u.%03u %s%s", r.file,
                  static_cast<unsigned>(r.size), static_cast<int>(r.blocks),
                  static_cast<unsigned>(r.elapsed_ms / 1000),
                  static_cast<unsigned>(r.elapsed_ms % 1000), reason[0] ? "failed: " : "ok",
                  reason);
}

} // namespace

void download_and_report(TransferRecords& transfer, char* name) {
    RunState& run_state = transfer.run_state;
    run_state.transfer_running = true;
    download_file_named(transfer, name);
    const TransferResult& result = transfer.download.transfer_result;
    char reason[160];
    describe_transfer_end(result, reason, sizeof reason);
    if (reason[0]) {
        // The failure is the run's, noted here once, after its line.
        char failure[FAILURE_LINE_SIZE];
        report_failure(result, reason, failure);
        note_run_failure(run_state, EXIT_TRANSFER_FAILED, failure);
    }
    char line[FILE_NAME_SIZE + 260];
    machine_line(result, reason, line, sizeof line);
    if (!plat_out_is_terminal()) con_printf("\n%s\n", line);
    report_transfer(transfer.run_report, line);
    note_link_activity(run_state);
    run_state.transfer_running = false;
}
