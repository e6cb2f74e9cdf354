// The program-name editor (F2) and the auto-download list editor (Alt+F2).
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/text.h"
#include "core/visible_text.h"
#include "keyboard/key_reader.h"
#include "settings/settings.h"
#include "settings/settings_state.h"

namespace {
// The typed line is a path; only its name and extension are kept, so the line
// may be longer than the program name field.
constexpr size_t PATH_LINE_SIZE = 256;
} // namespace

// F2: a path typed as a line; its name and extension become the program.
// Enter alone empties the program; a path without a name part keeps it; a
// name longer than the field is refused with a line saying so.
void edit_program_name(SettingsState& settings_state) {
    con_text("\nInput filename:");
    char line[PATH_LINE_SIZE];
    char name[PATH_LINE_SIZE];
    bool change = true;
    if (!read_line(line, sizeof line)) {
        name[0] = 0;
    } else {
        size_t length = path_name_ext(line, name, sizeof name);
        if (length == 0) change = false;
        if (length >= FILE_NAME_SIZE) {
            change = false;
            con_printf("\nFile name longer than %d characters ignored", FILE_NAME_SIZE - 1);
        }
    }
    char program[FILE_NAME_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        if (change)
            copy_text(settings_state.values.run_program, sizeof settings_state.values.run_program,
                      name);
        copy_text(program, sizeof program, settings_state.values.run_program);
    }
    con_printf("\nWhen Press F8/F9/F10 will auto download the file:%s\n", ShownName(program).text);
    write_settings(settings_state);
}

// Alt+F2: up to ten names, one line each, stored as typed. An empty line or
// one beginning with '*' or ',' ends the list there. Each line is read into
// the entry itself, so typing stops being taken (and echoed) when the entry
// is full: what is on the screen is what is stored. The new list replaces
// the old one in one step when the input is over.
void edit_auto_files(SettingsState& settings_state) {
    char list[LIST_ENTRIES][LIST_ENTRY_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::memcpy(list, settings_state.values.auto_files, sizeof list);
    }
    for (int n = 1; n <= LIST_ENTRIES; ++n) {
        char* entry = list[n - 1];
        con_printf("\n\rInput filename %d('*' or ',' or 'CR'to quit):", n);
        if (!read_line(entry, LIST_ENTRY_SIZE) || entry[0] == '*' || entry[0] == ',') {
            entry[0] = 0;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::memcpy(settings_state.values.auto_files, list, sizeof list);
    }
    {
        OutputPiece piece;
        const char* heading = "\n\rWhen Press ALT_F9 will auto download these file(s):";
        piece.text(heading, std::strlen(heading));
        for (int i = 0; i < list_length(list); ++i) {
            piece.text(" ", 1);
            piece.text(list[i], std::strlen(list[i]));
        }
        piece.text("\n\r", 2);
    }
    write_settings(settings_state);
}
