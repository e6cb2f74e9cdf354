// The two displays of the settings: after a directory change (green) and at
// start-up (in the colour in force, followed by the working directory).
#include <cstring>

#include "core/console.h"
#include "core/current_dir.h"
#include "core/visible_text.h"
#include "settings/settings.h"
#include "settings/settings_state.h"

namespace {

void put_text(OutputPiece& piece, const char* text) {
    piece.text(text, std::strlen(text));
}

// A value from the settings file: its controls are shown as text.
void put_value(OutputPiece& piece, const char* value) {
    char shown[VISIBLE_GROWTH * FILE_NAME_SIZE + 1];
    piece.text(shown, visible_line(value, shown, sizeof shown));
}

// " %s" for each entry up to the first empty one.
void put_list(OutputPiece& piece, const char (*list)[LIST_ENTRY_SIZE]) {
    int n = list_length(list);
    for (int i = 0; i < n; ++i) {
        put_text(piece, " ");
        put_value(piece, list[i]);
    }
}

// The program with its parameters and the auto-download list, as one piece
// of output so that the other thread's output cannot land inside it.
void print_settings(SettingsState& settings_state, bool in_green) {
    SettingsValues s;
    take_settings(settings_state, &s);
    OutputPiece piece;
    if (in_green) piece.color(COLOR_GREEN);
    put_text(piece, "\n\rAutoRun:");
    put_value(piece, s.run_program);
    put_list(piece, s.run_params);
    put_text(piece, "\n\rAutodownload files:");
    if (list_length(s.auto_files) == 0)
        put_text(piece, " None");
    else
        put_list(piece, s.auto_files);
    put_text(piece, "\n\r");
    if (in_green) piece.color(COLOR_NORMAL);
}

} // namespace

void show_settings(SettingsState& settings_state) {
    print_settings(settings_state, true);
}

void show_startup_settings(SettingsState& settings_state, WorkDir& work_dir) {
    print_settings(settings_state, false);
    show_work_dir(work_dir, "\n\rCurrent work directory=\"%s\"\n\r");
}
