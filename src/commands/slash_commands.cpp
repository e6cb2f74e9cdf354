// Placeholder until the slash commands are built.
#include "commands/slash_commands.h"

int32_t script_stop_requested = 0;

void run_slash_command() {}
