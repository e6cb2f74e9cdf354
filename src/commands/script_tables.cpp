#include "commands/script_tables.h"

#include <cstring>

#include "core/console.h"
#include "core/text.h"
#include "core/visible_text.h"

namespace {

// A cut name could make two different names one, so a long name is refused
// (in words).
bool name_fits(const char* kind, const char* name) {
    if (std::strlen(name) < static_cast<size_t>(SCRIPT_NAME_SIZE)) return true;
    con_printf("[CMD Error: %s name over %d characters:%s]\n", kind, SCRIPT_NAME_SIZE - 1,
               ShownName(name).text);
    return false;
}

// The index of the variable, or -1 when it is not stored. A script's words
// are shown as file names are: its controls as text (a script may come from
// anywhere).
int find_variable(const ScriptVariables& variables, const char* name) {
    for (int i = 0; i < variables.count; ++i) {
        if (std::strcmp(variables.entries[i].name, name) == 0) return i;
    }
    return -1;
}

} // namespace

void clear_script_tables(ScriptState& script) {
    script.script_labels.count = 0;
    script.script_variables.count = 0;
}

bool add_label(ScriptLabels& labels, const char* name, int32_t position) {
    if (labels.count >= SCRIPT_TABLE_SIZE || find_label(labels, name) >= 0) return true;
    if (!name_fits("label", name)) return false;
    ScriptLabel& entry = labels.entries[labels.count++];
    copy_text(entry.name, sizeof entry.name, name);
    entry.position = position;
    return true;
}

int32_t find_label(const ScriptLabels& labels, const char* name) {
    for (int i = 0; i < labels.count; ++i) {
        if (std::strcmp(labels.entries[i].name, name) == 0) return labels.entries[i].position;
    }
    return -1;
}

bool set_variable(ScriptVariables& variables, const char* name, int32_t value) {
    if (int i = find_variable(variables, name); i >= 0) {
        variables.entries[i].value = value;
        return true;
    }
    if (variables.count >= SCRIPT_TABLE_SIZE) return true;
    if (!name_fits("variable", name)) return false;
    ScriptVariable& entry = variables.entries[variables.count++];
    copy_text(entry.name, sizeof entry.name, name);
    entry.value = value;
    return true;
}

int32_t decrement_variable(ScriptVariables& variables, const char* name) {
    return add_to_variable(variables, name, -1);
}

// Wraps around like the 32-bit counter it is, rather than overflowing.
int32_t add_to_variable(ScriptVariables& variables, const char* name, int32_t amount) {
    int i = find_variable(variables, name);
    if (i < 0) return 0;
    ScriptVariable& variable = variables.entries[i];
    variable.value =
        static_cast<int32_t>(static_cast<uint32_t>(variable.value) + static_cast<uint32_t>(amount));
    return variable.value;
}

void print_variable(const ScriptVariables& variables, const char* name) {
    if (int i = find_variable(variables, name); i >= 0)
        con_printf("[%s=%d]\n", ShownName(variables.entries[i].name).text,
                   variables.entries[i].value);
    else
        con_printf("[variable %s IS NOT DEFINED]\n", ShownName(name).text);
}
