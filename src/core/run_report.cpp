/*
 * Builds the --report file in RunReport's fixed buffer. start_report resolves the name to a full
 * path and replaces the file with an empty one. report_transfer appends one visible line per
 * transfer, and finish_report adds the closing lines and replaces the file with the whole buffer.
 * An empty path marks a report that is off or failed to start, and both later calls then do
 * nothing.
 */
#include "core/run_report.h"

#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "platform/platform.h"

namespace {

// Room kept at the end of the buffer for the last lines.
constexpr size_t REPORT_TAIL_SIZE = VISIBLE_GROWTH * FAILURE_REASON_SIZE + 160;

bool is_absolute(const char* name) {
    // A leading slash or backslash, or ':' as the second character (a drive letter), counts as
    // absolute; an empty name is relative.
    return name[0] == '/' || name[0] == '\\' || (name[0] != 0 && name[1] == ':');
}

void say_not_written(const char* path, int error) {
    char line[REPORT_PATH_SIZE * VISIBLE_GROWTH + 400];
    char shown[REPORT_PATH_SIZE * VISIBLE_GROWTH + 1];
    visible_line(path, shown, sizeof shown);
    char reason[256];
    size_t n = copy_text(reason, sizeof reason, plat_error_text(error));
    while (n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r')) reason[--n] = 0;
    std::snprintf(line, sizeof line, "tavrel: the report %s cannot be written: %s\n", shown,
                  reason);
    plat_err_write(line);
}

} // namespace

int start_report(RunReport& report, const char* name) {
    report.length = 0;
    report.unlisted = 0;
    char cwd[WORK_DIR_SIZE] = {};
    // cwd stays empty for an absolute name, so the format below adds neither it nor the slash.
    if (!is_absolute(name)) plat_getcwd(cwd, sizeof cwd);
    int n = std::snprintf(report.path, sizeof report.path, "%s%s%s", cwd, cwd[0] ? "/" : "", name);
    // snprintf returns the length it wanted, so n at or past the buffer size means the path was
    // cut; such a path is dropped.
    if (n < 0 || static_cast<size_t>(n) >= sizeof report.path) {
        report.path[0] = 0;
        plat_err_write("tavrel: the report's name is too long\n");
        return -1;
    }
    if (plat_replace_text_file(report.path, "", 0) != 0) {
        say_not_written(report.path, plat_file_error());
        report.path[0] = 0;
        return -1;
    }
    return 0;
}

void report_transfer(RunReport& report, const char* line) {
    if (report.path[0] == 0) return;
    char shown[REPORT_TAIL_SIZE];
    size_t n = visible_line(line, shown, sizeof shown);
    // A line is kept only while REPORT_TAIL_SIZE bytes stay free after it and its newline, so
    // finish_report's closing lines fit; later lines are only counted.
    if (report.length + n + 1 + REPORT_TAIL_SIZE > sizeof report.text) {
        ++report.unlisted;
        return;
    }
    std::memcpy(report.text + report.length, shown, n);
    report.length += n;
    report.text[report.length++] = '\n';
}

void finish_report(RunReport& report, const RunState& run_state, int code) {
    if (report.path[0] == 0) return;
    size_t length = report.length;
    char* end = report.text + length;
    size_t room = sizeof report.text - length;
    auto add = [&](int n) {
        if (n < 0) return;
        // snprintf returns the untruncated length. When that exceeds room, only room - 1
        // characters were written, so length stops just before the final NUL.
        size_t used = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1;
        end += used;
        room -= used;
        length += used;
    };
    if (report.unlisted > 0)
        add(std::snprintf(end, room, "unlisted %d transfers\n", static_cast<int>(report.unlisted)));
    // The failure line appears only when a failure was told and the code is not EXIT_OK.
    if (run_state.failure_told.load() && code != EXIT_OK) {
        char shown[VISIBLE_GROWTH * FAILURE_REASON_SIZE + 1];
        visible_line(run_state.failure_reason, shown, sizeof shown);
        add(std::snprintf(end, room, "failure %s\n", shown));
    }
    add(std::snprintf(end, room, "exit %d %s\n", code, exit_meaning(code)));
    if (plat_replace_text_file(report.path, report.text, length) != 0)
        say_not_written(report.path, plat_file_error());
}
