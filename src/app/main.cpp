// tavrel: a console terminal for small networked controllers reached over UDP.
#include "app/terminal.h"

int main(int argc, char** argv) {
    // The one terminal of the run, with its session. Its run never returns
    // (the program ends through plat_exit), so it outlives both threads.
    Terminal terminal;
    terminal.run(argc, argv);
}
