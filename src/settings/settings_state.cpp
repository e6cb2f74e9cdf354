/*
 * Copies the whole SettingsValues out of or into the shared state, holding text_lock only for the
 * assignment.
 */
#include "settings/settings_state.h"

void take_settings(SettingsState& settings_state, SettingsValues* values) {
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    *values = settings_state.values;
}

void put_settings(SettingsState& settings_state, const SettingsValues* values) {
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    settings_state.values = *values;
}
