// Fuzzes the script runner with arbitrary script files, run as F4 runs the
// default script. The input holds up to three parts split by the byte 0x1E:
// the default script tavrel.F4, a second script inner.scr that it may run,
// and keys the keyboard delivers (then it is closed). A run is bounded to a
// number of lines, so that a script that jumps back for ever still ends.
// Nested scripts and pauses run, with bounds on the time they may take:
//   - "run NAME" runs a script; a name with a path in it is made
//     unrecognisable (no device or file outside the scratch directory is
//     read as a script). "run" without a name tries to run the default
//     script again and must fail, as must running a script already running.
//   - "pause N" in tavrel.F4 waits at most 9 ms (N is cut to its first
//     digit, the rest of the line is dropped); in inner.scr, which may run up to LINES_PER_RUN
//     times, a pause waits for a key only (which the closed keyboard ends at once). Keys end
//     untimed pauses; an Esc in a timed pause stops both scripts.
#include <cstdint>
#include <cstring>
#include <string>

#include "app/session_views.h"
#include "commands/load_command.h"
#include "commands/script_runner.h"
#include "commands/slash_commands.h"
#include "core/download_requests.h"
#include "fuzz_support.h"
#include "platform/platform.h"

namespace {

using fuzz::check;

constexpr int32_t LINES_PER_RUN = 300;
constexpr char PART_SEPARATOR = 0x1E;

bool at_nocase(const std::string& s, size_t i, const char* word) {
    size_t n = std::strlen(word);
    if (i + n > s.size()) return false;
    for (size_t k = 0; k < n; ++k)
        if ((s[i + k] | 0x20) != word[k]) return false;
    return true;
}

// The tokenizer's separators: a CR inside a line separates words too.
bool is_blank(char c) {
    return c == ' ' || c == ',' || c == '\t' || c == '\r';
}

bool ends_word(char c) {
    return is_blank(c) || c == '\n';
}

// Bounds the waiting commands as the comment at the top says.
std::string with_bounded_waits(const std::string& s, bool timed_pauses) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (at_nocase(s, i, "pause")) {
            out.append(s, i, 5);
            i += 5;
            while (i < s.size() && is_blank(s[i])) out += s[i++];
            if (timed_pauses && i < s.size() && s[i] >= '0' && s[i] <= '9') out += s[i];
            // The rest of the line goes: whatever follows could be read as
            // the pause's time ("pause/pause 30000" is one word and a time).
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (at_nocase(s, i, "run")) {
            size_t j = i + 3;
            while (j < s.size() && is_blank(s[j])) ++j;
            size_t word_end = j;
            while (word_end < s.size() && !ends_word(s[word_end])) ++word_end;
            std::string name = s.substr(j, word_end - j);
            bool path = name.find_first_of("/\\") != std::string::npos;
            out += path ? "ru_" : s.substr(i, 3);
            i += 3;
        } else {
            out += s[i++];
        }
    }
    return out;
}

void check_table_names(const char* kind, int count, const char* first_name, size_t stride) {
    check(count >= 0 && count <= SCRIPT_TABLE_SIZE, kind);
    for (int i = 0; i < count; ++i) {
        const char* name = first_name + static_cast<size_t>(i) * stride;
        check(strnlen(name, SCRIPT_NAME_SIZE) < static_cast<size_t>(SCRIPT_NAME_SIZE), kind);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::ScratchDir::make("script");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchDir::Inside scratch;
    fuzz::fresh_process();
    Session session;
    session.command_limits.load_request_wait_ms = 0;
    session.command_limits.script_line_limit = LINES_PER_RUN;
    std::string input = fuzz::text_of(data, size);
    size_t first = input.find(PART_SEPARATOR);
    size_t second = first == std::string::npos ? first : input.find(PART_SEPARATOR, first + 1);
    std::string outer = with_bounded_waits(input.substr(0, first), true);
    std::string inner, keys;
    if (first != std::string::npos) {
        inner = with_bounded_waits(input.substr(first + 1, second - (first + 1)), false);
        if (second != std::string::npos) keys = input.substr(second + 1);
    }
    fuzz::write_file("tavrel.F4", outer.data(), outer.size());
    fuzz::write_file("inner.scr", inner.data(), inner.size());
    fake::push_keys(keys);

    CommandRecords records = command_records(session);
    run_script_file(records, "tavrel.F4", run_slash_command); // as the F4 key runs it

    const ScriptState& script = session.script_state;
    check_table_names("label table", script.script_labels.count,
                      script.script_labels.entries[0].name, sizeof(ScriptLabel));
    check_table_names("variable table", script.script_variables.count,
                      script.script_variables.entries[0].name, sizeof(ScriptVariable));
    check(!session.download_requests.busy(), "a load left its request in the queue");
    // The scripts' files are closed again: each can be held without sharing.
    for (const char* name : {"tavrel.F4", "inner.scr"}) {
        int file = plat_file_open_read(name, true);
        check(file >= 0, "a script file is still held", name);
        plat_file_close(file);
    }
    return 0;
}
