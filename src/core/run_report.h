// The report of a run (--report FILE): one line per transfer, then the first
// failure's own line and the exit code in words. Only tavrel writes it, so
// nothing a stranger sends (port 23 shares standard output) can pass for a
// fact in it:
//
//   transfer prog.bin size 1000 blocks 4 time 0.012 ok
//   transfer prog.bin size 1000 blocks 4 time 0.031 failed: three NAKs at block 2 of 4
//   failure Download of prog.bin failed: three NAKs at block 2 of 4
//   exit 2 a transfer failed
//
// The file is replaced whole at the start (empty) and at the end, never
// written in place: a report without its "exit" line is of a run that did
// not end in order. The lines wait in a fixed buffer, the main thread's
// (transfers run there, and so does the end).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/shared_records.h"

struct RunState;

constexpr size_t REPORT_TEXT_SIZE = 16384;
constexpr int REPORT_PATH_SIZE = WORK_DIR_SIZE + LOG_NAME_SIZE + 1;

struct RunReport {
    char path[REPORT_PATH_SIZE] = {}; // the report's full name; empty: no report
    char text[REPORT_TEXT_SIZE] = {}; // the transfer lines so far
    size_t length = 0;
    int32_t unlisted = 0; // transfer lines that did not fit
};

// Takes the name (relative to the working directory of the start, which a
// piped Alt+P may change later) and replaces the file with an empty one.
// Anything but a regular file, or a file that cannot be written, is refused
// with a line on standard error: -1.
int start_report(RunReport& report, const char* name);

// One transfer's line (without line end); names in it are shown as visible
// text. A line that no longer fits is counted instead.
void report_transfer(RunReport& report, const char* line);

// Writes the report whole: the transfer lines, "unlisted N transfers" when
// some did not fit, "failure " and the first failure's own line when it was
// told, and "exit CODE MEANING". A report that cannot be written is said on
// standard error (the file then stays as the start left it: no exit line).
void finish_report(RunReport& report, const RunState& run_state, int code);
