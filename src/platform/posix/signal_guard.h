// Shared between the log writer and the fatal-signal handler of the POSIX
// layer, so that a signal never cuts a write to the log file in half.
#pragma once

#include <atomic>

namespace signal_guard {
extern std::atomic<int> log_write_active; // a log write is under way
extern std::atomic<int> dying;            // a fatal signal has arrived
extern std::atomic<int> pending_signal;   // deferred until the write is done
} // namespace signal_guard
