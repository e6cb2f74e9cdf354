// Event lines on standard output and the record of received datagrams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Prints one event line on stdout and flushes it at once.
void event(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends "<length> <lowercase hex>\n" per datagram to a file, flushed at once.
class Recorder {
  public:
    ~Recorder();
    bool open(const std::string& path);
    void record(const uint8_t* bytes, size_t length);

  private:
    FILE* file_ = nullptr;
};
