// CPU time used, in nanoseconds: a measure of the work of a packet that
// other load on the machine disturbs far less than the elapsed time.
#pragma once

#include <cstdint>
#include <sys/types.h>

uint64_t process_cpu_ns(pid_t pid); // all threads of another process (or 0)
uint64_t thread_cpu_ns();           // the calling thread
