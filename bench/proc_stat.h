// What /proc tells about a running process: its CPU time, its wake-ups and
// its memory.
#pragma once

#include <cstdint>

struct ProcTimes {
    double stat_seconds = 0; // utime + stime of /proc/PID/stat (clock ticks)
    double run_seconds = 0;  // time on a CPU, every thread (schedstat, ns)
    uint64_t switches = 0;   // voluntary + involuntary context switches, every thread
};

ProcTimes proc_times(int pid);
// A field of /proc/PID/status in kB (VmHWM, VmRSS...), -1 when absent.
long proc_status_kb(int pid, const char* field);
