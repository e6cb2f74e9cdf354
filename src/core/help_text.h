// The texts that tell a user what tavrel takes: the options (--help), the
// keys (F1) and the slash commands (F1 and /help).
#pragma once

extern const char* const HELP_OPTIONS;
extern const char* const HELP_KEYS;
extern const char* const HELP_PROMPT;
extern const char* const HELP_SLASH_COMMANDS;
