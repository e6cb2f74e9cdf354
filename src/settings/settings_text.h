// The text of "tavrel.ini", without any I/O: parsing its bytes into settings
// values and formatting values as the file's text. The file is
// read and written in settings_file.cpp; the fuzz target calls these
// directly.
#pragma once

#include <cstddef>

#include "settings/settings_values.h"

// The longest token a field can take: a key and the longest value (the
// server text). The writer never writes a longer one, so everything written
// reads back; a longer token in a hand-made file is skipped whole.
constexpr size_t SETTINGS_TOKEN_SIZE = 1 + SERVER_TEXT_SIZE;

// A parse in progress: the file may come in pieces of any size.
struct SettingsParse {
    SettingsValues* values;
    bool at_start; // the start-up reading, or a reload after a directory change
    char token[SETTINGS_TOKEN_SIZE];
    size_t length;
    bool in_token;
    bool refused; // the token is too long or holds a NUL byte: skipped whole
    int params;   // A entries taken so far
    int files;    // X entries taken so far
};

// A file that exists defines the two lists whole: they are emptied first.
void settings_parse_begin(SettingsParse* parse, SettingsValues* values, bool at_start);
void settings_parse_bytes(SettingsParse* parse, const char* bytes, size_t length);
void settings_parse_end(SettingsParse* parse);

// The whole file at once.
void parse_settings(const char* bytes, size_t length, bool at_start, SettingsValues* values);

// A value holding white space cannot be written as one token: read back, its
// pieces would be tokens of their own, and a piece that begins with a key
// letter would change another setting (the program "my stuff.bin" would set
// the server to "tuff.bin"). Such a value is left out of the file.
bool storable(const char* value);

// Enough for every field at its longest.
constexpr size_t SETTINGS_TEXT_SIZE = 1024;

// The file's text for values, terminated; returns its length.
size_t format_settings(const SettingsValues* s, char* text, size_t capacity);
