/*
 * The field-fit test and the list count shared by the parser, editors and displays.
 */
#include "settings/settings_values.h"

#include <cstring>

bool fits_field(const char* text, size_t field_size) {
    return std::strlen(text) < field_size;
}

int list_length(const char (*list)[LIST_ENTRY_SIZE]) {
    int n = 0;
    while (n < LIST_ENTRIES && list[n][0] != 0) ++n;
    return n;
}
