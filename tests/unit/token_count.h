// The count of words tokenize splits text into (0 when it refuses the text).
#pragma once

#include <cstdint>

#include "commands/tokenizer.h"

inline int32_t token_count(TokenLine& line, const char* text) {
    tokenize(line, text);
    return line.count;
}
