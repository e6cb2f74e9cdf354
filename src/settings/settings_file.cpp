// Reading and writing "tavrel.ini" of the working directory. The text itself
// is parsed and formatted in settings_text.cpp.
#include <cstring>

#include "core/console.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "settings/settings_state.h"
#include "settings/settings_text.h"

namespace {

constexpr const char* SETTINGS_FILE = "tavrel.ini";

// Reads the file of the working directory over the settings. A missing or
// unreadable file changes nothing. A file that exists defines the two lists
// whole, so that a directory whose file lists fewer entries does not keep
// the tail of the lists read before. A file that cannot be read to its end
// (a read error) changes nothing either: the part read would empty the
// lists or keep only some of their entries.
void load_settings(SettingsState& settings_state, bool at_start) {
    int file = plat_file_open_read(SETTINGS_FILE, false);
    if (file < 0) return;
    SettingsValues s;
    take_settings(settings_state, &s);
    SettingsParse parse;
    settings_parse_begin(&parse, &s, at_start);
    char piece[4096];
    int n;
    while ((n = plat_file_read(file, piece, sizeof piece)) > 0)
        settings_parse_bytes(&parse, piece, static_cast<size_t>(n));
    plat_file_close(file);
    if (n < 0) return;
    settings_parse_end(&parse);
    put_settings(settings_state, &s);
}

void report_unstored(const char* value) {
    if (!storable(value))
        con_printf("Not stored in %s (it holds a blank):%s\n", SETTINGS_FILE, value);
}

void report_unstored_list(const char (*list)[LIST_ENTRY_SIZE]) {
    int n = list_length(list);
    for (int i = 0; i < n; ++i) report_unstored(list[i]);
}

} // namespace

void read_settings(SettingsState& settings_state) {
    load_settings(settings_state, true);
}

void reload_settings(SettingsState& settings_state) {
    load_settings(settings_state, false);
}

// The file is replaced whole, in text mode: a new file is written beside it
// and renamed over it, so that a full disk, a size limit or a kill in the
// middle leaves the old file as it was. A value that holds a blank is left
// out, with a line saying so. When the file cannot be written (a read-only
// directory or file, a full disk, a name that is no regular file) one line
// says so and why, the settings in memory stay as they are and remain marked
// as not yet stored.
void write_settings(SettingsState& settings_state) {
    SettingsValues s;
    take_settings(settings_state, &s);
    char text[SETTINGS_TEXT_SIZE];
    format_settings(&s, text, sizeof text);
    report_unstored(s.server_text);
    report_unstored(s.run_program);
    report_unstored_list(s.run_params);
    report_unstored_list(s.auto_files);
    if (plat_replace_text_file(SETTINGS_FILE, text, std::strlen(text)) == 0) {
        settings_state.settings_dirty = false;
    } else {
        settings_state.settings_dirty = true;
        con_printf("Can not write the settings file %s: %s", SETTINGS_FILE,
                   plat_error_text(plat_file_error()));
    }
}
