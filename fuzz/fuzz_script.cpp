// Fuzzes the script runner with arbitrary script files, run as F4 runs the
// default script. A run is bounded to a number of lines, so that a script
// that jumps back for ever still ends. Commands that wait are kept out: the
// words "pause" and "run" are made unrecognisable, except a "run" without a
// name, which tries to run the default script again and must fail (the
// running script holds its file); the load commands give up at once.
#include <cstdint>
#include <cstring>
#include <string>

#include "commands/load_command.h"
#include "commands/script_runner.h"
#include "commands/script_tables.h"
#include "commands/slash_commands.h"
#include "commands/tokenizer.h"
#include "fuzz_support.h"
#include "platform/platform.h"

namespace {

using fuzz::check;

constexpr int32_t LINES_PER_RUN = 300;

bool at_nocase(const std::string& s, size_t i, const char* word) {
    size_t n = std::strlen(word);
    if (i + n > s.size()) return false;
    for (size_t k = 0; k < n; ++k)
        if ((s[i + k] | 0x20) != word[k]) return false;
    return true;
}

// Breaks every "pause", and every "run" that a name could follow.
std::string without_waiting_commands(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (at_nocase(s, i, "pause")) s[i + 4] = '_';
        if (at_nocase(s, i, "run")) {
            size_t j = i + 3;
            while (j < s.size() && (s[j] == ' ' || s[j] == ',' || s[j] == '\t')) ++j;
            if (j < s.size() && s[j] != '\r' && s[j] != '\n') s[i + 2] = '_';
        }
    }
    return s;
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
    load_start_timeout_ms = 0;
    script_line_limit = LINES_PER_RUN;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchDir::Inside scratch;
    fuzz::fresh_state();
    clear_script_tables();
    script_stop_requested = 0;
    std::string script = without_waiting_commands(fuzz::text_of(data, size));
    fuzz::write_file("tavrel.F4", script.data(), script.size());

    token_count = 2; // as the F4 key sets them
    tokens[0] = "/run";
    tokens[1] = "tavrel.F4";
    run_script();

    check_table_names("label table", script_labels.count, script_labels.entries[0].name,
                      sizeof(ScriptLabel));
    check_table_names("variable table", script_variables.count, script_variables.entries[0].name,
                      sizeof(ScriptVariable));
    check(term.download_wait == 0, "a load left its download armed");
    // The script's file is closed again: it can be held without sharing.
    int file = plat_file_open_read("tavrel.F4", true);
    check(file >= 0, "the script file is still held");
    plat_file_close(file);
    return 0;
}
