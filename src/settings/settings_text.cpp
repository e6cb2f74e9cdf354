// "tavrel.ini" is a sequence of white-space separated tokens, each a
// one-letter key (either case) followed by its value.
#include "settings/settings_text.h"

#include <cstdio>
#include <cstring>

#include "core/text.h"

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Stores value as the next entry of a list. An empty value would end the list
// there and hide every later entry, and a value longer than an entry is
// refused: neither takes a place.
void add_entry(char (*list)[LIST_ENTRY_SIZE], int* count, const char* value) {
    if (*count >= LIST_ENTRIES || value[0] == 0 || !fits_field(value, LIST_ENTRY_SIZE)) return;
    copy_text(list[*count], LIST_ENTRY_SIZE, value);
    ++*count;
}

void apply_token(SettingsParse* p, const char* token) {
    SettingsValues* s = p->values;
    const char* value = token + 1;
    bool digits = false;
    int32_t number = 0;
    switch (lower(token[0])) {
    case 'a': add_entry(s->run_params, &p->params, value); break;
    case 'x': add_entry(s->auto_files, &p->files, value); break;
    case 'f':
        if (fits_field(value, sizeof s->run_program))
            copy_text(s->run_program, sizeof s->run_program, value);
        break;
    case 'p':
        // At start a value that is not a number keeps the port; a reload
        // takes it as 0.
        number = parse_int(value, &digits);
        if (digits || !p->at_start) s->server_port = number;
        break;
    case 's':
        // At start an empty value keeps the server; a reload empties it.
        if (value[0] == 0 && p->at_start) break;
        if (fits_field(value, sizeof s->server_text))
            copy_text(s->server_text, sizeof s->server_text, value);
        break;
    case 'w':
        // Carried along only: read at start (a value that is not a number
        // keeps it), skipped by a reload.
        if (!p->at_start) break;
        number = parse_int(value, &digits);
        if (digits) s->w_setting = number;
        break;
    default: break;
    }
}

// A token that does not fit, or that holds a NUL byte (it could not be kept
// as text), is read to its end and refused whole, so that its tail is never
// taken for a token of its own.
void end_token(SettingsParse* p) {
    if (!p->in_token) return;
    p->token[p->length] = 0;
    if (!p->refused && p->length > 0) apply_token(p, p->token);
    p->in_token = false;
    p->refused = false;
    p->length = 0;
}

void append(char* text, size_t capacity, size_t* length, const char* piece) {
    size_t n = std::strlen(piece);
    if (*length + n >= capacity) return;
    std::memcpy(text + *length, piece, n + 1);
    *length += n;
}

void append_value(char* text, size_t capacity, size_t* length, char key, const char* value,
                  const char* after) {
    if (!storable(value)) return;
    char k[2] = {key, 0};
    append(text, capacity, length, k);
    append(text, capacity, length, value);
    append(text, capacity, length, after);
}

void append_list(char* text, size_t capacity, size_t* length, const char (*list)[LIST_ENTRY_SIZE],
                 char key) {
    int n = list_length(list);
    for (int i = 0; i < n; ++i) append_value(text, capacity, length, key, list[i], " ");
}

} // namespace

void settings_parse_begin(SettingsParse* parse, SettingsValues* values, bool at_start) {
    std::memset(parse, 0, sizeof *parse);
    parse->values = values;
    parse->at_start = at_start;
    std::memset(values->run_params, 0, sizeof values->run_params);
    std::memset(values->auto_files, 0, sizeof values->auto_files);
}

void settings_parse_bytes(SettingsParse* p, const char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        if (is_space(c)) {
            end_token(p);
            continue;
        }
        p->in_token = true;
        if (c == 0 || p->length + 1 >= sizeof p->token)
            p->refused = true;
        else if (!p->refused)
            p->token[p->length++] = c;
    }
}

void settings_parse_end(SettingsParse* parse) {
    end_token(parse);
}

void parse_settings(const char* bytes, size_t length, bool at_start, SettingsValues* values) {
    SettingsParse parse;
    settings_parse_begin(&parse, values, at_start);
    settings_parse_bytes(&parse, bytes, length);
    settings_parse_end(&parse);
}

bool storable(const char* value) {
    for (const char* p = value; *p; ++p)
        if (is_space(*p)) return false;
    return true;
}

size_t format_settings(const SettingsValues* s, char* text, size_t capacity) {
    size_t length = 0;
    text[0] = 0;
    char port[16];
    std::snprintf(port, sizeof port, "P%d ", static_cast<int>(s->server_port));
    append(text, capacity, &length, port);
    append_value(text, capacity, &length, 'S', s->server_text, "");
    append(text, capacity, &length, "\n");
    append_value(text, capacity, &length, 'F', s->run_program, " ");
    append_list(text, capacity, &length, s->run_params, 'A');
    append(text, capacity, &length, "\n");
    append_list(text, capacity, &length, s->auto_files, 'X');
    char w[20];
    std::snprintf(w, sizeof w, "\nw%d\n", static_cast<int>(s->w_setting));
    append(text, capacity, &length, w);
    return length;
}
