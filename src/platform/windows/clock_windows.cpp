// The millisecond tick, sleeping and the local date and time. The tick comes
// from the performance counter, which advances steadily where the system
// tick count may move in coarse steps.
#include <windows.h>

#include "platform/platform.h"

uint32_t plat_tick_ms() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    int64_t ticks = now.QuadPart;
    int64_t ms = ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
    return static_cast<uint32_t>(ms);
}

void plat_sleep_ms(int milliseconds) {
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

void plat_local_time(struct tm* now) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    *now = tm{};
    now->tm_year = t.wYear - 1900;
    now->tm_mon = t.wMonth - 1;
    now->tm_mday = t.wDay;
    now->tm_hour = t.wHour;
    now->tm_min = t.wMinute;
    now->tm_sec = t.wSecond;
    now->tm_wday = t.wDayOfWeek;
    now->tm_isdst = -1;
}
