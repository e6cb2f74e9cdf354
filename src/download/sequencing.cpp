// Placeholder until download sequencing is built.
#include "download/sequencing.h"

#include "core/term_state.h"

void on_download_trigger() {
    term.download_wait = 0;
    term.load_done = 1;
}
void send_run_command(const char*) {}
void prompt_download_file() {}
