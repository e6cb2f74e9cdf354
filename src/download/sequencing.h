// What starts a download and what follows it: the controller's '!' trigger,
// the auto-download series and the run commands.
#pragma once

void on_download_trigger();              // main thread, from the receive path
void send_run_command(const char* name); // nullptr: the program name
void prompt_download_file();             // Alt+E
