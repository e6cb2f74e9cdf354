// Start-up of the main thread: console, banner, settings, options, key
// thread, socket library; then the link.
#pragma once

#include "app/options.h"

[[noreturn]] void terminal_main(int argc, char** argv);
