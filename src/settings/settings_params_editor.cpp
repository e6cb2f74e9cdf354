// The run-parameter editor (F6): words typed without echo, read straight
// from the key reader while this editor holds the keyboard.
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/text.h"
#include "keyboard/key_reader.h"
#include "settings/settings.h"
#include "settings/settings_state.h"

namespace {

enum class WordResult { TAKEN, TOO_LONG, ENDED };

bool is_blank(KeyCode code) {
    return code == ' ' || code == '\t' || code == '\r' || code == '\n' || code == '\v' ||
           code == '\f';
}

// The next typed character; 0 once the input has ended for good. Function
// keys, arrows and other combinations are not characters and are passed over.
KeyCode next_character() {
    for (;;) {
        KeyCode code = read_key();
        if (code == 0) {
            if (key_input_ended()) return 0;
            wait_for_key(-1);
            continue;
        }
        if (code > 255) continue;
        return code;
    }
}

// One word: blanks and line ends before it are skipped, the first blank or
// line end after it ends it. Nothing is echoed and every other character,
// Backspace included, belongs to the word. A word too long for word is read
// to its end and refused whole. A word cut short by the end of the input is
// still taken; the call after it reports the end.
WordResult read_word(char* word, size_t capacity) {
    KeyCode code;
    do {
        code = next_character();
    } while (code != 0 && is_blank(code));
    if (code == 0) return WordResult::ENDED;
    size_t length = 0;
    bool too_long = false;
    for (; code != 0 && !is_blank(code); code = next_character()) {
        if (length + 1 >= capacity)
            too_long = true;
        else
            word[length++] = static_cast<char>(code);
    }
    word[length] = 0;
    return too_long ? WordResult::TOO_LONG : WordResult::TAKEN;
}

void show_run_command(const char* program, const char (*list)[LIST_ENTRY_SIZE]) {
    OutputPiece piece;
    const char* heading = "\n\rWhen Press F5/F8/F10 to run program, the command is:";
    piece.text(heading, std::strlen(heading));
    piece.text(program, std::strlen(program));
    for (int i = 0; i < list_length(list); ++i) {
        piece.text(" ", 1);
        piece.text(list[i], std::strlen(list[i]));
    }
    piece.text("\n\r", 2);
}

} // namespace

// F6: up to ten words, typed on one line or several; a word beginning with
// '*' or ',' ends the list there, and so does the end of the input. A word
// longer than a parameter is refused with a line saying so, and the same
// parameter is asked for again. The new list replaces the old one in one
// step when the input is over.
void edit_run_params(SettingsState& settings_state) {
    KeyboardOwner keyboard; // every keystroke meanwhile belongs to this editor
    char list[LIST_ENTRIES][LIST_ENTRY_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::memcpy(list, settings_state.values.run_params, sizeof list);
    }
    for (int n = 1; n <= LIST_ENTRIES;) {
        con_printf("\n\rInput parameters %d('*'or ',' to quit):", n);
        char word[LIST_ENTRY_SIZE];
        WordResult got = read_word(word, sizeof word);
        if (got == WordResult::TOO_LONG) {
            con_printf("\n\rParameter longer than %d characters ignored", LIST_ENTRY_SIZE - 1);
            continue;
        }
        if (got == WordResult::ENDED || word[0] == '*' || word[0] == ',') {
            list[n - 1][0] = 0;
            break;
        }
        copy_text(list[n - 1], LIST_ENTRY_SIZE, word);
        ++n;
    }
    char program[FILE_NAME_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::memcpy(settings_state.values.run_params, list, sizeof list);
        copy_text(program, sizeof program, settings_state.values.run_program);
    }
    show_run_command(program, list);
    write_settings(settings_state);
}
