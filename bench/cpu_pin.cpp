#include "cpu_pin.h"

#include <cstdlib>
#include <dirent.h>
#include <sched.h>
#include <string>
#include <unistd.h>

int cpu_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

void pin_to_cpu(pid_t pid, int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu == ANY_CPU) {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < n && i < CPU_SETSIZE; ++i) CPU_SET(i, &set);
    } else {
        CPU_SET(cpu, &set);
    }
    if (pid == 0) {
        sched_setaffinity(0, sizeof set, &set);
        return;
    }
    // Every thread of the process: the affinity belongs to each thread, and
    // the terminal's key thread (and any other) would otherwise run anywhere.
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) {
        sched_setaffinity(pid, sizeof set, &set);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        sched_setaffinity(static_cast<pid_t>(std::atoi(entry->d_name)), sizeof set, &set);
    }
    closedir(dir);
}
