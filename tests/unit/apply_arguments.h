// Command-line arguments applied to fresh state, as start-up applies them.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "fake_platform.h"
#include "fresh_state.h"

// Returns the exit code the options ended the program with, or -1 when they
// did not end it. The state may point into args: the caller keeps them.
inline int apply_arguments(std::vector<std::string>& args) {
    fresh_state();
    std::vector<char*> argv;
    std::string program = "tavrel";
    argv.push_back(program.data());
    for (auto& a : args) argv.push_back(a.data());
    try {
        apply_options(static_cast<int>(argv.size()), argv.data());
    } catch (const fake::ExitCalled& e) {
        return e.code;
    }
    return -1;
}
