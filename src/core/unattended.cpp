/*
 * Reads the unattended-run options from the command line into RunOptions and keeps the shared
 * RunState that both threads update. note_run_failure records only the first failure, through a
 * compare-exchange on outcome, and may also set stopped. run_exit_code later turns outcome into
 * the exit code. Each helper does nothing, or reports 0, unless a script or piped keys make the
 * run unattended.
 */
#include "core/unattended.h"

#include <cstring>

#include "core/shared_records.h" // LOG_NAME_SIZE, ModesAndQuit
#include "core/text.h"
#include "platform/platform.h"

namespace {

// A whole argument of decimal digits, at most nine of them (no sign, no
// blank, nothing after).
bool read_count(const char* text, int32_t* value) {
    size_t length = std::strlen(text);
    // At most nine digits, so v stays below 1,000,000,000 and cannot overflow int32_t.
    if (length == 0 || length > 9) return false;
    int32_t v = 0;
    for (size_t k = 0; k < length; ++k) {
        // "12a" is refused, and *value is left as it was.
        if (text[k] < '0' || text[k] > '9') return false;
        v = v * 10 + (text[k] - '0');
    }
    *value = v;
    return true;
}

} // namespace

bool unattended(const RunState& run_state) {
    return run_state.options.script != nullptr || run_state.options.keys_from_pipe;
}

bool take_unattended_option(RunOptions& options, int argc, char** argv, int* i) {
    const char* arg = argv[*i];
    const char* value = *i + 1 < argc ? argv[*i + 1] : nullptr;
    // The three file options share one path through a pointer to the field they fill.
    const char** file = std::strcmp(arg, "--run") == 0      ? &options.script
                        : std::strcmp(arg, "--log") == 0    ? &options.log_file
                        : std::strcmp(arg, "--report") == 0 ? &options.report_file
                                                            : nullptr;
    if (file != nullptr) {
        if (value == nullptr || value[0] == 0) return false;
        // The name is kept as the argv pointer itself; a name of LOG_NAME_SIZE characters or more
        // is refused.
        if (std::strlen(value) >= static_cast<size_t>(LOG_NAME_SIZE)) return false;
        *file = value;
        // *i moves onto the value, so the caller's loop resumes after it.
        ++*i;
        return true;
    }
    if (std::strcmp(arg, "--keep-going") == 0) {
        options.keep_going = true;
        return true;
    }
    if (std::strcmp(arg, "--linger") == 0 || std::strcmp(arg, "--answer-wait") == 0) {
        // The third character tells "--linger" ('l') from "--answer-wait" ('a').
        int32_t* ms = arg[2] == 'l' ? &options.linger_ms : &options.answer_wait_ms;
        if (value == nullptr || !read_count(value, ms)) return false;
        ++*i;
        return true;
    }
    if (std::strcmp(arg, "--search") == 0) {
        options.search = true;
        // The time is optional: the next argument is it when it is a number.
        if (value != nullptr && read_count(value, &options.search_ms)) ++*i;
        return true;
    }
    return false;
}

void note_run_failure(RunState& run_state, ExitCode code, const char* reason) {
    if (!unattended(run_state)) return;
    // The stop comes first: whoever waits for this failure's transfer to end
    // finds the run stopped once it sees the end.
    if ((code == EXIT_TRANSFER_FAILED || code == EXIT_NEVER_ASKED) && !run_state.options.keep_going)
        run_state.stopped = true;
    int none = EXIT_OK;
    // Only the call that finds outcome still EXIT_OK stores its code; later failures change
    // nothing. With a null reason the code is still kept, but failure_told stays false.
    if (!run_state.outcome.compare_exchange_strong(none, code) || reason == nullptr) return;
    // Only the thread that recorded the first failure writes the reason.
    copy_text(run_state.failure_reason, sizeof run_state.failure_reason, reason);
    // Set after the copy, so a reader that sees it true finds the whole reason.
    run_state.failure_told = true;
}

// Polls every 5 ms; returns at once when either flag is already set.
void wait_link_up(const RunState& run_state, const ModesAndQuit& modes) {
    while (!run_state.link_up && !modes.quit_requested) plat_sleep_ms(5);
}

bool run_stopped(const RunState& run_state) {
    return run_state.stopped.load();
}

const char* exit_meaning(int code) {
    switch (code) {
    case EXIT_OK: return "every file reached its last ACK and no line failed";
    case EXIT_STARTUP: return "start-up failure";
    case EXIT_TRANSFER_FAILED: return "a transfer failed";
    case EXIT_NEVER_ASKED: return "the controller never asked for the file";
    case EXIT_SCRIPT_UNREADABLE: return "a script could not be opened or read";
    case EXIT_COMMAND_ERROR: return "a command line in error";
    case EXIT_LINK_FAILED: return "the controller could not be reached";
    case EXIT_NONE_FOUND: return "no controller answered the search";
    case EXIT_LOG_STOPPED: return "a write to the log failed and logging stopped";
    default: return "unknown exit code";
    }
}

int run_exit_code(const RunState& run_state) {
    // The interactive program ends with 0 whatever outcome holds.
    return unattended(run_state) ? run_state.outcome.load() : EXIT_OK;
}

void note_link_activity(RunState& run_state) {
    if (unattended(run_state)) run_state.last_activity_ms = plat_tick_ms();
}
