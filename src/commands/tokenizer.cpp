// Placeholder until the tokenizer is built.
#include "commands/tokenizer.h"

const char* tokens[MAX_TOKENS];
int32_t token_count = 0;

int32_t tokenize(const char*) { return 0; }
