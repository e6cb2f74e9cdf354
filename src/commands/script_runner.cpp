// Placeholder until the script runner is built.
#include "commands/script_runner.h"

void run_script() {}
