// The state of the running script: its labels, its integer variables and the
// stop asked of it. One record in the session: nested scripts share it, and
// every script run empties the tables and clears the stop at its start.
// Key thread only: the runner, its pauses and the keys that stop it (Esc,
// Alt+X) all run there, for F4, the command prompt and --run alike.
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
    ScriptLabel entries[SCRIPT_TABLE_SIZE] = {};
    int32_t count = 0;
};

struct ScriptVariables {
    ScriptVariable entries[SCRIPT_TABLE_SIZE] = {};
    int32_t count = 0;
};

struct ScriptState {
    ScriptLabels script_labels;
    ScriptVariables script_variables;
    // Asked for by Esc or Alt+X during a pause (or while the script runs);
    // the runner stops after the line during which it was asked.
    bool script_stop_requested = false;
};
