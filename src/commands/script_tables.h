// The labels and integer variables of the running script. One table of each
// for the whole process: nested scripts share them, and every script run
// empties them at its start.
#pragma once

#include <cstdint>

constexpr int SCRIPT_TABLE_SIZE = 10;
constexpr int SCRIPT_NAME_SIZE = 20; // 19 characters and the terminator

struct ScriptLabel {
    char name[SCRIPT_NAME_SIZE];
    int32_t position; // offset in the script file of the byte after the label line
};

struct ScriptVariable {
    char name[SCRIPT_NAME_SIZE];
    int32_t value;
};

struct ScriptLabels {
    ScriptLabel entries[SCRIPT_TABLE_SIZE];
    int32_t count;
};

struct ScriptVariables {
    ScriptVariable entries[SCRIPT_TABLE_SIZE];
    int32_t count;
};

extern ScriptLabels script_labels;
extern ScriptVariables script_variables;

void clear_script_tables();

// Names are compared byte for byte. A name longer than 19 characters is never
// stored: add_label and set_variable refuse it with a message, and the
// look-ups simply do not find it.
struct Session;
void add_label(Session& session, const char* name, int32_t position); // the first position stays
int32_t find_label(const char* name);                                 // -1 when not stored
void set_variable(Session& session, const char* name, int32_t value);
int32_t decrement_variable(const char* name);              // 0 when not stored
int32_t add_to_variable(const char* name, int32_t amount); // 0 when not stored
void print_variable(const char* name);
