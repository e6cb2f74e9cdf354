// Placing processes on CPUs, so that a benchmark compares like with like:
// on a virtual machine a wake-up across CPUs can cost more than all the work
// of a packet, and where the scheduler puts two processes changes from run
// to run.
#pragma once

#include <sys/types.h>

constexpr int ANY_CPU = -1;

int cpu_count();
// Pins a process, every thread of it, to one CPU, or frees it (ANY_CPU).
// pid 0 is the calling thread alone.
void pin_to_cpu(pid_t pid, int cpu);
