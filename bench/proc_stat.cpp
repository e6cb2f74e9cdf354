/*
 * Reports a process's CPU time, context switches and /proc/PID/status fields by reading its /proc
 * files as text. proc_times takes utime plus stime from the process's stat file, then walks each
 * entry under task/, adding that thread's schedstat run time and its voluntary and involuntary
 * switches. proc_status_kb reads one field of the process's own status file. A file that cannot be
 * opened reads as empty, so a missing process or thread adds nothing and leaves the field at zero.
 */
#include "proc_stat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

// Reads in 4096-byte chunks until fread returns 0, and returns an empty string when the file
// cannot be opened.
std::string read_text(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The key is "\nNAME:", so "voluntary_ctxt_switches" cannot match inside
// "nonvoluntary_ctxt_switches"; atol skips the blanks after the colon and stops at " kB".
long status_field(const std::string& status, const char* field) {
    std::string key = std::string("\n") + field + ":";
    size_t at = status.find(key);
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + key.size());
}

} // namespace

ProcTimes proc_times(int pid) {
    ProcTimes t;
    const std::string base = "/proc/" + std::to_string(pid);
    // utime and stime are fields 14 and 15, counted after the command name
    // in parentheses (which may hold blanks).
    std::string stat = read_text(base + "/stat");
    // The last ')' is used because the command name may itself contain ')'; the +2 skips ") " to
    // reach the state field.
    size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        unsigned long utime = 0, stime = 0;
        // After the state (field 3), five %*d skip fields 4 to 8 and five %*u skip fields 9 to 13,
        // so the two %lu read fields 14 and 15; ticks divided by ticks per second give seconds.
        if (std::sscanf(stat.c_str() + close + 2,
                        "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
            t.stat_seconds = static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
    }
    DIR* tasks = opendir((base + "/task").c_str());
    if (!tasks) return t;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = base + "/task/" + e->d_name;
        unsigned long long run_ns = 0;
        if (std::sscanf(read_text(task + "/schedstat").c_str(), "%llu", &run_ns) == 1)
            t.run_seconds += static_cast<double>(run_ns) / 1e9;
        // The leading "\n" lets a field on the status file's first line match the "\nNAME:" key.
        std::string status = "\n" + read_text(task + "/status");
        long v = status_field(status, "voluntary_ctxt_switches");
        long nv = status_field(status, "nonvoluntary_ctxt_switches");
        // -1 (field absent) and 0 both add nothing.
        if (v > 0) t.switches += static_cast<uint64_t>(v);
        if (nv > 0) t.switches += static_cast<uint64_t>(nv);
    }
    closedir(tasks);
    return t;
}

long proc_status_kb(int pid, const char* field) {
    return status_field("\n" + read_text("/proc/" + std::to_string(pid) + "/status"), field);
}
