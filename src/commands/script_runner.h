// Runs a script file of slash commands and directives.
#pragma once

void run_script(); // the file named by slot 1 of tokens
