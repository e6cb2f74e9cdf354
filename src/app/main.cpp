// tavrel: a console terminal for small networked controllers reached over UDP.
#include "app/startup.h"
#include "core/term_state.h"

int main(int argc, char** argv) {
    reset_term_state();
    terminal_main(argc, argv);
}
