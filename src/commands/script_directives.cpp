#include "commands/script_directives.h"

#include <cstring>

#include "commands/script_state.h"
#include "commands/script_tables.h"
#include "core/text.h"

namespace {

bool begins_with(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The first c at or after position `from`, never past the line's end.
char* find_from(char* line, size_t from, char c) {
    if (std::strlen(line) <= from) return nullptr;
    return std::strchr(line + from, c);
}

// //G:name or //G:name,variable: a counted jump falls through when the count
// reaches exactly 0 (or the variable does not exist).
int32_t jump(ScriptState& script, char* line) {
    if (char* comma = find_from(line, 5, ',')) {
        *comma = 0;
        if (decrement_variable(script.script_variables, comma + 1) == 0) return -1;
    }
    return find_label(script.script_labels, line + 4);
}

// //I:name=value; false when the name is refused.
bool integer_variable(ScriptVariables& variables, char* line) {
    char* equals = find_from(line, 5, '=');
    if (!equals) return true;
    *equals = 0;
    return set_variable(variables, line + 4, parse_int(equals + 1));
}

// //IL:name,variable,limit: adds 1 to the variable and jumps while the limit
// is not below it; without a second comma it always jumps.
int32_t counted_loop(ScriptState& script, char* line) {
    if (char* first = find_from(line, 6, ',')) {
        *first = 0;
        if (char* second = std::strchr(first + 1, ',')) {
            *second = 0;
            int32_t limit = parse_int(second + 1);
            if (limit < add_to_variable(script.script_variables, first + 1, 1)) return -1;
        }
    }
    return find_label(script.script_labels, line + 5);
}

} // namespace

ScriptStep carry_out_directive(ScriptState& script, char* line, int32_t read_offset) {
    ScriptStep step;
    if (begins_with(line, "//L:")) {
        if (!add_label(script.script_labels, line + 4, read_offset))
            step.status = command_failed(EXIT_COMMAND_ERROR);
    } else if (begins_with(line, "//G:")) {
        step.jump_to = jump(script, line);
    } else if (begins_with(line, "//I:")) {
        if (!integer_variable(script.script_variables, line))
            step.status = command_failed(EXIT_COMMAND_ERROR);
    } else if (begins_with(line, "//IL:")) {
        step.jump_to = counted_loop(script, line);
    } else if (begins_with(line, "//P:")) {
        print_variable(script.script_variables, line + 4);
    }
    return step;
}
