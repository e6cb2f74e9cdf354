// An environment variable set for the programs an end-to-end test starts.
#pragma once

#include <cstdlib>
#include <string>

namespace e2e {

// The end-to-end tests read colour sequences byte for byte: a NO_COLOR of
// the user's shell must not reach the programs they start (the tests that
// want it set it themselves).
inline const int no_color_cleared = unsetenv("NO_COLOR");

// Sets an environment variable for the programs a test starts, and puts the
// old value back at the end.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

} // namespace e2e
