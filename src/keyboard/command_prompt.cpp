// Placeholder until the command prompt is built.
#include "keyboard/command_prompt.h"

void command_prompt() {}
