// The labels and integer variables of the running script, kept in the
// session's ScriptState (commands/script_state.h): nested scripts share them,
// and every script run empties them at its start.
#pragma once

#include <cstdint>

#include "commands/script_state.h"

void clear_script_tables(ScriptState& script);

// Names are compared byte for byte. A name longer than 19 characters is never
// stored: add_label and set_variable refuse it with a message and return
// false (a command error, for the caller to note), and the look-ups simply do
// not find it. A full table drops a new name silently (true).
bool add_label(ScriptLabels& labels, const char* name, int32_t position); // the first stays
int32_t find_label(const ScriptLabels& labels, const char* name);         // -1 when not stored
bool set_variable(ScriptVariables& variables, const char* name, int32_t value);
int32_t decrement_variable(ScriptVariables& variables, const char* name); // 0 when not stored
int32_t add_to_variable(ScriptVariables& variables, const char* name,
                        int32_t amount); // 0 when not stored
void print_variable(const ScriptVariables& variables, const char* name);
