#include "commands/script_tables.h"

#include <cstring>

#include "core/console.h"
#include "core/session.h"
#include "core/text.h"

ScriptLabels script_labels;
ScriptVariables script_variables;

namespace {

// A cut name could make two different names one, so a long name is refused.
bool name_fits(Session& session, const char* kind, const char* name) {
    if (std::strlen(name) < static_cast<size_t>(SCRIPT_NAME_SIZE)) return true;
    con_printf("[CMD Error: %s name over %d characters:%s]\n", kind, SCRIPT_NAME_SIZE - 1, name);
    note_run_failure(session.run_mode, EXIT_COMMAND_ERROR);
    return false;
}

ScriptVariable* find_variable(const char* name) {
    for (int i = 0; i < script_variables.count; ++i) {
        if (std::strcmp(script_variables.entries[i].name, name) == 0)
            return &script_variables.entries[i];
    }
    return nullptr;
}

} // namespace

void clear_script_tables() {
    script_labels.count = 0;
    script_variables.count = 0;
}

void add_label(Session& session, const char* name, int32_t position) {
    if (script_labels.count >= SCRIPT_TABLE_SIZE || find_label(name) >= 0) return;
    if (!name_fits(session, "label", name)) return;
    ScriptLabel& entry = script_labels.entries[script_labels.count++];
    copy_text(entry.name, sizeof entry.name, name);
    entry.position = position;
}

int32_t find_label(const char* name) {
    for (int i = 0; i < script_labels.count; ++i) {
        if (std::strcmp(script_labels.entries[i].name, name) == 0)
            return script_labels.entries[i].position;
    }
    return -1;
}

void set_variable(Session& session, const char* name, int32_t value) {
    if (ScriptVariable* variable = find_variable(name)) {
        variable->value = value;
        return;
    }
    if (script_variables.count >= SCRIPT_TABLE_SIZE) return;
    if (!name_fits(session, "variable", name)) return;
    ScriptVariable& entry = script_variables.entries[script_variables.count++];
    copy_text(entry.name, sizeof entry.name, name);
    entry.value = value;
}

int32_t decrement_variable(const char* name) {
    return add_to_variable(name, -1);
}

// Wraps around like the 32-bit counter it is, rather than overflowing.
int32_t add_to_variable(const char* name, int32_t amount) {
    ScriptVariable* variable = find_variable(name);
    if (!variable) return 0;
    variable->value = static_cast<int32_t>(static_cast<uint32_t>(variable->value) +
                                           static_cast<uint32_t>(amount));
    return variable->value;
}

void print_variable(const char* name) {
    if (ScriptVariable* variable = find_variable(name))
        con_printf("[%s=%d]\n", variable->name, variable->value);
    else
        con_printf("[variable %s IS NOT DEFINED]\n", name);
}
