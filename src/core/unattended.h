// Unattended use: a script run to its end (--run), keys from a pipe, logging
// from the start (--log), the report of the run (--report) and the search
// for controllers (--search). The state of such a run is one record; the
// outcome decides the exit code.
#pragma once

#include <atomic>
#include <cstdint>

// Exit codes. 0 and 1 are those of the interactive program; the others tell
// an unattended run's first failure.
enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_STARTUP = 1,           // bad option, socket library, link set-up
    EXIT_TRANSFER_FAILED = 2,   // a file did not reach its last ACK (or could not be sent)
    EXIT_NEVER_ASKED = 3,       // the controller never asked for the file
    EXIT_SCRIPT_UNREADABLE = 4, // a script could not be opened or read
    EXIT_COMMAND_ERROR = 5,     // an unknown command word, or a load without a file name
    EXIT_LINK_FAILED = 6,       // the link's receive failed (e.g. nothing listens there)
    EXIT_NONE_FOUND = 7,        // --search: no controller answered
    EXIT_LOG_STOPPED = 8,       // a write to the log failed and logging stopped
};

constexpr int32_t DEFAULT_LINGER_MS = 500;
constexpr int32_t DEFAULT_SEARCH_MS = 2000;
// How long an unattended run lets a download wait for the controller to ask
// for it (its '!'), counted from the asking; then it is refused (exit 3).
constexpr int32_t DEFAULT_ANSWER_WAIT_MS = 10000;
constexpr int FAILURE_REASON_SIZE = 256;

// The options of the run, from the command line: set at start-up, before
// the threads start, then only read.
struct RunOptions {
    const char* script = nullptr;                    // --run SCRIPT, or null
    int32_t linger_ms = DEFAULT_LINGER_MS;           // --linger MS: the quiet time before the end
    const char* log_file = nullptr;                  // --log FILE, or null
    bool search = false;                             // --search [MS]
    int32_t search_ms = DEFAULT_SEARCH_MS;           // how long answers are collected
    int32_t answer_wait_ms = DEFAULT_ANSWER_WAIT_MS; // --answer-wait MS
    bool keys_from_pipe = false;       // standard input is no terminal (decided at start)
    bool keep_going = false;           // --keep-going: a failed transfer stops nothing
    const char* report_file = nullptr; // --report FILE, or null
};

// The run: the options it was started with, and how it is going, in
// atomics that both threads read and write.
struct RunState {
    RunOptions options;
    std::atomic<int> outcome{EXIT_OK}; // the first failure's code
    std::atomic<bool> stopped{false};  // a failed transfer ended what the run sends
    // The first failure's own line, when its teller gave one: written by the
    // thread that recorded that failure, before failure_told is set.
    char failure_reason[FAILURE_REASON_SIZE] = {};
    std::atomic<bool> failure_told{false};
    std::atomic<uint32_t> last_activity_ms{0}; // last datagram to or from the controller
    std::atomic<bool> link_up{false};          // the link has been set up once
    std::atomic<bool> transfer_running{false}; // a download is on its way
    std::atomic<bool> key_thread_done{false};  // the key thread (a --run script) has ended
};

// --run or keys from a pipe: nobody watches, the exit code tells.
bool unattended(const RunState& run_state);

// Takes argv[*i] (and its value) when it is one of --run SCRIPT, --linger MS,
// --log FILE, --report FILE, --keep-going, --search [MS], --answer-wait MS;
// *i is left on the last argument taken. False when the argument is none of
// them or its value is missing or no number.
bool take_unattended_option(RunOptions& options, int argc, char** argv, int* i);

// Records a failure of an unattended run; the first one decides the exit
// code, and its reason (the line that told it, without colour or line end)
// is kept for the report. A failed transfer (code 2) or a file the
// controller never asked for (code 3) also stops the run, as `set -e` does a
// shell script: nothing more is sent to the controller (no script line, no
// run command after the transfer, no piped key), unless --keep-going. Does
// nothing for the interactive program, whose scripts run to their end.
void note_run_failure(RunState& run_state, ExitCode code, const char* reason = nullptr);

// Waits until the link has been set up (run_state.link_up) or the program
// is quitting (modes.quit_requested).
struct ModesAndQuit;
void wait_link_up(const RunState& run_state, const ModesAndQuit& modes);

// A failed transfer stopped the run (see note_run_failure).
bool run_stopped(const RunState& run_state);

// The exit code in words ("a transfer failed").
const char* exit_meaning(int code);

// The exit code of an orderly end: 0 for the interactive program, the
// outcome for an unattended run.
int run_exit_code(const RunState& run_state);

// A datagram went to or came from the controller.
void note_link_activity(RunState& run_state);
