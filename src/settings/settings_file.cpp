// Reading and writing "tavrel.ini": a sequence of white-space separated
// tokens, each a one-letter key (either case) followed by its value.
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/text.h"
#include "settings/settings.h"
#include "settings/settings_record.h"

namespace {

constexpr const char* SETTINGS_FILE = "tavrel.ini";

// The longest token a field can take: a key and the longest value (the
// server text). The writer never writes a longer one, so everything written
// reads back; a longer token in a hand-made file is skipped whole.
constexpr size_t TOKEN_SIZE = 1 + SERVER_TEXT_SIZE;

constexpr int TOKEN_END = -1;     // nothing left in the file
constexpr int TOKEN_REFUSED = -2; // too long, or holding a NUL byte: skipped

bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the next token into token (terminated). A token that does not fit,
// or that holds a NUL byte (it could not be kept as text), is read to its end
// and refused whole, so that its tail is never taken for a token of its own.
int read_token(FILE* file, char* token, size_t capacity) {
    int c;
    do {
        c = std::fgetc(file);
    } while (c != EOF && is_space(c));
    if (c == EOF) return TOKEN_END;
    size_t length = 0;
    bool refused = false;
    for (; c != EOF && !is_space(c); c = std::fgetc(file)) {
        if (c == 0 || length + 1 >= capacity)
            refused = true;
        else if (!refused)
            token[length++] = static_cast<char>(c);
    }
    token[length] = 0;
    return refused ? TOKEN_REFUSED : static_cast<int>(length);
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct ListFill {
    int params; // A entries taken so far
    int files;  // X entries taken so far
};

// Stores value as the next entry of a list. An empty value would end the list
// there and hide every later entry, and a value longer than an entry is
// refused: neither takes a place.
void add_entry(char (*list)[LIST_ENTRY_SIZE], int* count, const char* value) {
    if (*count >= LIST_ENTRIES || value[0] == 0 || !fits_field(value, LIST_ENTRY_SIZE)) return;
    copy_text(list[*count], LIST_ENTRY_SIZE, value);
    ++*count;
}

void apply_token(SettingsRecord* s, const char* token, bool at_start, ListFill* fill) {
    const char* value = token + 1;
    bool digits = false;
    int32_t number = 0;
    switch (lower(token[0])) {
    case 'a': add_entry(s->run_params, &fill->params, value); break;
    case 'x': add_entry(s->auto_files, &fill->files, value); break;
    case 'f':
        if (fits_field(value, sizeof s->run_program))
            copy_text(s->run_program, sizeof s->run_program, value);
        break;
    case 'p':
        // At start a value that is not a number keeps the port; a reload
        // takes it as 0.
        number = parse_int(value, &digits);
        if (digits || !at_start) s->server_port = number;
        break;
    case 's':
        // At start an empty value keeps the server; a reload empties it.
        if (value[0] == 0 && at_start) break;
        if (fits_field(value, sizeof s->server_text))
            copy_text(s->server_text, sizeof s->server_text, value);
        break;
    case 'w':
        // Carried along only: read at start (a value that is not a number
        // keeps it), skipped by a reload.
        if (!at_start) break;
        number = parse_int(value, &digits);
        if (digits) s->w_setting = number;
        break;
    default: break;
    }
}

// Reads the file of the working directory over the settings. A missing or
// unreadable file changes nothing. A file that exists defines the two lists
// whole: they are emptied first, so that a directory whose file lists fewer
// entries does not keep the tail of the lists read before.
void load_settings(bool at_start) {
    FILE* file = std::fopen(SETTINGS_FILE, "r");
    if (!file) return;
    SettingsRecord s;
    take_settings(&s);
    std::memset(s.run_params, 0, sizeof s.run_params);
    std::memset(s.auto_files, 0, sizeof s.auto_files);
    ListFill fill = {0, 0};
    char token[TOKEN_SIZE];
    for (;;) {
        int length = read_token(file, token, sizeof token);
        if (length == TOKEN_END) break;
        if (length > 0) apply_token(&s, token, at_start, &fill);
    }
    // A file that cannot be read to its end (a directory of that name, a
    // read error) changes nothing, like one that cannot be opened: the part
    // read would empty the lists or keep only some of their entries.
    bool read_whole = !std::ferror(file);
    std::fclose(file);
    if (read_whole) put_settings(&s);
}

// A value holding white space cannot be written as one token: read back, its
// pieces would be tokens of their own, and a piece that begins with a key
// letter would change another setting (the program "my stuff.bin" would set
// the server to "tuff.bin"). Such a value stays in memory but is not
// written, and a line says so.
bool storable(const char* value) {
    for (const char* p = value; *p; ++p)
        if (is_space(*p)) return false;
    return true;
}

void report_unstored(const char* value) {
    con_printf("Not stored in %s (it holds a blank):%s\n", SETTINGS_FILE, value);
}

void write_value(FILE* file, char key, const char* value, bool* ok) {
    if (storable(value))
        *ok = std::fprintf(file, "%c%s ", key, value) >= 0 && *ok;
    else
        report_unstored(value);
}

void write_list(FILE* file, const char (*list)[LIST_ENTRY_SIZE], char key, bool* ok) {
    int n = list_length(list);
    for (int i = 0; i < n; ++i) write_value(file, key, list[i], ok);
}

} // namespace

void read_settings() {
    load_settings(true);
}

void reload_settings() {
    load_settings(false);
}

// The file is rewritten whole. When it cannot be written (a read-only
// directory or file, a full disk) one line says so, the settings in memory
// stay as they are and remain marked as not yet stored.
void write_settings() {
    SettingsRecord s;
    take_settings(&s);
    bool ok = false;
    FILE* file = std::fopen(SETTINGS_FILE, "w");
    if (file) {
        ok = std::fprintf(file, "P%d ", static_cast<int>(s.server_port)) >= 0;
        if (storable(s.server_text))
            ok = std::fprintf(file, "S%s", s.server_text) >= 0 && ok;
        else
            report_unstored(s.server_text);
        ok = std::fputs("\n", file) >= 0 && ok;
        write_value(file, 'F', s.run_program, &ok);
        write_list(file, s.run_params, 'A', &ok);
        ok = std::fputs("\n", file) >= 0 && ok;
        write_list(file, s.auto_files, 'X', &ok);
        ok = std::fprintf(file, "\nw%d\n", static_cast<int>(s.w_setting)) >= 0 && ok;
        ok = std::fclose(file) == 0 && ok;
    }
    if (ok) {
        term.settings_dirty = 0;
    } else {
        term.settings_dirty = 1;
        con_printf("Can not write the settings file %s\n", SETTINGS_FILE);
    }
}
