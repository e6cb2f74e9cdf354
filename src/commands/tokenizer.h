// Splits a command line into tokens at blanks, commas, CRs and tabs.
#pragma once

#include <cstdint>

constexpr int MAX_TOKENS = 20;
constexpr int TOKEN_BUFFER_SIZE = 256;

extern const char* tokens[MAX_TOKENS];
extern int32_t token_count;

int32_t tokenize(const char* text);
