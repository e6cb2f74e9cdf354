// The settings as the two threads share them. The key thread changes them
// (the editors, the prompt, a reload after a change of directory, the
// start-up); the main thread reads them (the controller's address at each
// set-up of the link, the program, the series and the run parameters of a
// download). The session holds the one of a run (app/session.h); what
// needs the settings is given them.
#pragma once

#include <mutex>

#include "settings/settings_values.h"

struct SettingsState {
    // Touched only under text_lock, by both threads; copied out (or in)
    // whole or a field at a time, never held while printing.
    SettingsValues values;
    // The values changed since the file was last written (the command line;
    // a write that failed). Key thread only (and the start-up).
    bool settings_dirty = false;
    std::mutex text_lock;
};

// The copy out of the shared settings and the copy back, each under
// text_lock.
void take_settings(SettingsState& settings_state, SettingsValues* values);
void put_settings(SettingsState& settings_state, const SettingsValues* values);
