// Helpers shared by the fuzz targets: a private scratch directory, a fresh
// state before every input, and a way to stop on a broken invariant.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/shared_records.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "keyboard/key_reader.h"

namespace fuzz {

// A directory of the target's own, made below the working directory when
// the target starts and removed at its end. Each input is handled inside it
// (ScratchDir::Inside), so the files a target writes never meet another
// target's, and libFuzzer's own relative paths (corpus, artifacts) keep
// meaning what they meant.
class ScratchDir {
  public:
    static void make(const char* name) {
        std::string pattern = std::string("scratch-") + name + "-XXXXXX";
        if (!mkdtemp(pattern.data())) fail_setup();
        path() = std::filesystem::absolute(pattern).string();
        std::atexit([] { std::filesystem::remove_all(path()); });
    }
    class Inside {
      public:
        Inside() : back_(open(".", O_RDONLY | O_DIRECTORY)) {
            if (back_ < 0 || chdir(path().c_str()) != 0) fail_setup();
        }
        ~Inside() {
            if (fchdir(back_) != 0) fail_setup();
            close(back_);
        }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

      private:
        int back_;
    };

  private:
    static std::string& path() {
        static std::string p;
        return p;
    }
    [[noreturn]] static void fail_setup() {
        std::perror("scratch directory");
        std::abort();
    }
};

// The fake OS layer, the key reader and the hooks back to their value at
// start (tests/fake/fresh_process.h); each input makes its own session.
using ::fresh_process;

// A broken invariant: says which and stops, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline void check(bool holds, const char* what, const std::string& detail = "") {
    if (!holds) fail(what, detail);
}

inline void write_file(const char* name, const void* bytes, size_t length) {
    FILE* f = std::fopen(name, "wb");
    if (!f) fail("cannot write a scratch file", name);
    if (length) std::fwrite(bytes, 1, length, f);
    std::fclose(f);
}

// A C string of the input (cut at its first NUL byte by whoever reads it).
inline std::string text_of(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace fuzz
