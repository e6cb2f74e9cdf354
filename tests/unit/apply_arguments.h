// Command-line arguments applied to a session and the settings, as start-up
// applies them.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "app/session.h"
#include "fake_platform.h"
#include "fresh_process.h"

// Returns the exit code the options ended the program with, or -1 when they
// did not end it. The session may point into args: the caller keeps them.
inline int apply_arguments(Session& session, std::vector<std::string>& args) {
    fresh_process();
    std::vector<char*> argv;
    std::string program = "tavrel";
    argv.push_back(program.data());
    for (auto& a : args) argv.push_back(a.data());
    try {
        apply_options(session, static_cast<int>(argv.size()), argv.data());
    } catch (const fake::ExitCalled& e) {
        return e.code;
    }
    return -1;
}
