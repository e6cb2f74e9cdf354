// A fresh directory in the system's temporary directory made the working
// directory for as long as the
// object lives; then the old working directory comes back and the scratch
// directory is removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

class ScratchDir {
  public:
    ScratchDir() {
        old_ = std::filesystem::current_path();
        std::filesystem::path made = make_fresh();
        EXPECT_FALSE(made.empty());
        if (made.empty()) return;
        path_ = made.string();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        std::filesystem::current_path(old_);
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

  private:
    // A directory of a name nobody else has made (create_directory is false
    // for one that exists already).
    static std::filesystem::path make_fresh() {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) return {};
        std::mt19937_64 pick(
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path p = base / ("tavrel-unit-" + std::to_string(pick() % 1000000000));
            if (std::filesystem::create_directory(p, error)) return p;
        }
        return {};
    }
    std::string path_;
    std::filesystem::path old_;
};
