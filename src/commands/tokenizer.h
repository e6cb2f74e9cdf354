// Splits a command line into tokens at blanks, commas, CRs and tabs.
#pragma once

#include <cstdint>

#include "commands/command_status.h"

constexpr int MAX_TOKENS = 20;
constexpr int TOKEN_BUFFER_SIZE = 256;

// The words of one command line: what a slash command is given to read its
// arguments from (words[0] is the command). A view: the words belong to
// whoever made them (a TokenLine, or a caller's own array).
struct Tokens {
    const char* const* words;
    int32_t count;
    const char* operator[](int i) const { return words[i]; }
};

// One line split into words, owned by whoever tokenizes it (the command
// prompt, the script runner for each line): the copy of the text and the
// words pointing into it.
struct TokenLine {
    char buffer[TOKEN_BUFFER_SIZE] = {};
    const char* words[MAX_TOKENS] = {};
    int32_t count = 0;
    Tokens tokens() const { return Tokens{words, count}; }
};

// Fills line from a copy of the text (line.count is the count of words).
// A text longer than TOKEN_BUFFER_SIZE-1 characters, or one of more than
// MAX_TOKENS words, is refused with a one-line message: the count is then 0,
// the words and the copy of the line before stay as they were, and the
// status is a failed command (EXIT_COMMAND_ERROR) for whoever carries the
// line out to note.
CommandStatus tokenize(TokenLine& line, const char* text);
