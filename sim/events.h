// Event lines on standard output and the record of received datagrams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The formats are C99's everywhere (mingw-w64's C++ library selects its own
// printf, which takes %zu and %lld, over the system's).
#ifdef __MINGW32__
#define SIM_PRINTF_FORMAT(a, b) __attribute__((format(gnu_printf, a, b)))
#else
#define SIM_PRINTF_FORMAT(a, b) __attribute__((format(printf, a, b)))
#endif

// Prints one event line on stdout and flushes it at once.
void event(const char* format, ...) SIM_PRINTF_FORMAT(1, 2);

// Appends "<length> <lowercase hex>\n" per datagram to a file, flushed at once.
class Recorder {
  public:
    ~Recorder();
    bool open(const std::string& path);
    void record(const uint8_t* bytes, size_t length);

  private:
    FILE* file_ = nullptr;
};
