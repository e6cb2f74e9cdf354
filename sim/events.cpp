#include "events.h"

#include <cstdarg>

void event(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Recorder::~Recorder() {
    if (file_) std::fclose(file_);
}

bool Recorder::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

void Recorder::record(const uint8_t* bytes, size_t length) {
    if (!file_) return;
    static const char digits[] = "0123456789abcdef";
    std::string line = std::to_string(length) + ' ';
    line.reserve(line.size() + 2 * length + 1);
    for (size_t i = 0; i < length; ++i) {
        line += digits[bytes[i] >> 4];
        line += digits[bytes[i] & 0x0F];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}
