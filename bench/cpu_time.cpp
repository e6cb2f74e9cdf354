/*
 * Converts a POSIX CPU-time clock to nanoseconds, either another process's through its clock id or
 * the calling thread's; any failure gives 0.
 */
#include "cpu_time.h"

#include <ctime>

namespace {
uint64_t read_clock(clockid_t clock) {
    timespec t;
    if (clock_gettime(clock, &t) != 0) return 0;
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}
} // namespace

uint64_t process_cpu_ns(pid_t pid) {
    clockid_t clock;
    if (clock_getcpuclockid(pid, &clock) != 0) return 0;
    return read_clock(clock);
}

uint64_t thread_cpu_ns() {
    return read_clock(CLOCK_THREAD_CPUTIME_ID);
}
