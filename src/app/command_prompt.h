// The local command prompt of Alt+C: a slash command, or F (program name),
// L (log mode) or P (working directory).
#pragma once

void command_prompt();
