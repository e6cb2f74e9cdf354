/*
 * Writes event lines to stdout and hex records of datagrams to a file. event formats the text,
 * readable escapes every byte that is neither printable ASCII nor part of a valid UTF-8 sequence,
 * and each line is flushed as soon as it is written; Recorder keeps its file open from open until
 * it is destroyed.
 */
#include "events.h"

#include <cstdarg>

namespace {

// Length of the valid UTF-8 sequence at s[i] (of at least two bytes), or 0.
size_t utf8_length(const std::string& s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the sequence length, and each following byte must have the 10xxxxxx
    // form; a sequence that would run past the end of s gives 0.
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// Keeps printable ASCII and valid UTF-8; every other byte becomes \xHH so
// that an event is always one readable line.
std::string readable(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += s[i++];
        } else if (size_t n = c >= 0x80 ? utf8_length(s, i) : 0) {
            out.append(s, i, n);
            i += n;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
            ++i;
        }
    }
    return out;
}

} // namespace

void event(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf truncates at 1023 characters, so an over-long event is cut short instead of
    // overrunning buf.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    std::string line = readable(buf) + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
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
    // For the two bytes 0x0A 0xFF the line is "2 0aff".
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
