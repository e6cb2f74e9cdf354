// The millisecond tick, sleeping and the local date and time.
#include <ctime>

#include "platform/platform.h"

// The monotonic time in milliseconds cut to 32 bits, so it wraps about every 49.7 days; a
// difference of two ticks taken by unsigned subtraction stays right across the wrap.
uint32_t plat_tick_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t ms =
        static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void plat_sleep_ms(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec t = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the time still left in t, so each pass
    // sleeps only for the remainder.
    while (nanosleep(&t, &t) != 0) {
    }
}

void plat_local_time(struct tm* now) {
    time_t t = time(nullptr);
    localtime_r(&t, now);
}
