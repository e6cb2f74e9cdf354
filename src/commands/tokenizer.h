// Splits a command line into tokens at blanks, commas, CRs and tabs.
#pragma once

#include <cstdint>

constexpr int MAX_TOKENS = 20;
constexpr int TOKEN_BUFFER_SIZE = 256;

extern const char* tokens[MAX_TOKENS];
extern int32_t token_count;

// The words of one command line, as the tokenizer left them: what a slash
// command is given to read its arguments from (words[0] is the command).
struct Tokens {
    const char* const* words;
    int32_t count;
    const char* operator[](int i) const { return words[i]; }
};

// The words of the last line tokenized.
Tokens last_tokens();

// Fills tokens and token_count from a copy of the text and returns the count.
// A text longer than TOKEN_BUFFER_SIZE-1 characters, or one of more than
// MAX_TOKENS words, is refused with a one-line message: the count is then 0
// and the slots and the copy of the last line stay as they were.
struct Session;
int32_t tokenize(Session& session, const char* text);
