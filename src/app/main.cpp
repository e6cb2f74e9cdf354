// tavrel: a console terminal for small networked controllers reached over UDP.
#include "app/startup.h"
#include "core/session.h"

int main(int argc, char** argv) {
    // The one session of the run. main never returns (the program ends
    // through plat_exit), so the session outlives both threads.
    Session session;
    terminal_main(session, argc, argv);
}
