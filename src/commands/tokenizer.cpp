#include "commands/tokenizer.h"

#include <cstring>

#include "core/console.h"

namespace {

bool is_delimiter(char c) {
    return c == ' ' || c == ',' || c == '\r' || c == '\t';
}

int count_words(const char* text) {
    int words = 0;
    bool in_word = false;
    for (const char* p = text; *p; ++p) {
        bool delimiter = is_delimiter(*p);
        if (!delimiter && !in_word) ++words;
        in_word = !delimiter;
    }
    return words;
}

} // namespace

CommandStatus tokenize(TokenLine& line, const char* text) {
    line.count = 0;
    // A line that does not fit is refused whole rather than cut: a command
    // carried out on part of what was typed could send the wrong data.
    if (strnlen(text, TOKEN_BUFFER_SIZE) >= static_cast<size_t>(TOKEN_BUFFER_SIZE)) {
        con_printf("[CMD Error: line over %d characters.]\n", TOKEN_BUFFER_SIZE - 1);
        return command_failed(EXIT_COMMAND_ERROR);
    }
    if (count_words(text) > MAX_TOKENS) {
        con_printf("[CMD Error: more than %d words in a line.]\n", MAX_TOKENS);
        return command_failed(EXIT_COMMAND_ERROR);
    }
    std::strcpy(line.buffer, text);
    char* p = line.buffer;
    for (;;) {
        while (*p && is_delimiter(*p)) ++p;
        if (*p == 0) break;
        line.words[line.count++] = p;
        while (*p && !is_delimiter(*p)) ++p;
        if (*p == 0) break;
        *p++ = 0;
    }
    return {};
}
