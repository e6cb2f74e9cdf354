// The slash commands shared by the command prompt and scripts.
#pragma once

#include <cstdint>

extern int32_t script_stop_requested;

void run_slash_command();
