// The escapes of the stdin commands' texts and of --ready-text.
#pragma once

#include <string>

// The value of a hexadecimal digit, or -1.
int hex_value(char c);
// Expands the escapes \r \n \t \\ \0 and \xHH; other backslashes stay.
std::string unescape(const std::string& text);
