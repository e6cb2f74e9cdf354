// Start-up of the main thread: console, banner, settings, options, key
// thread, socket library; then the link.
#pragma once

#include "app/options.h"

struct Session;

[[noreturn]] void terminal_main(Session& session, int argc, char** argv);
