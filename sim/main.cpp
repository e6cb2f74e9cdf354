// tavrel-sim: a stand-in for a small networked controller, for trying and
// testing the tavrel terminal without hardware.
//
// It listens on one UDP port and behaves like the controller's console: it
// echoes what it receives, answers lines such as "date 06/05/2009",
// "time 09:05:03", "run" or the name of a downloaded file, and on "LOAD"
// it says "Ready to receive a file!" and takes a file by the block
// download protocol, saving it in --save-dir. Options inject faults into the
// download replies; lines on standard input make it send text, empty
// datagrams (a dropped link), big datagrams or floods to the terminal. Each
// notable event is printed as one line on standard output.
//
// Try it:
//   tavrel-sim --port 5000 --save-dir /tmp/ctl
// and connect the terminal to 127.0.0.1 port 5000. Type "help" into the
// simulator for its commands; see sim/README.md.

#include "net.h"
#include "options.h"
#include "sim.h"


#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    Options opt;
    int code = parse_options(argc, argv, opt);
    if (code >= 0) return code;

    struct stat st {};
    if (stat(opt.save_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "tavrel-sim: %s is not a directory\n", opt.save_dir.c_str());
        return 1;
    }

    Sim sim(opt);
    if (!opt.record.empty() && !sim.recorder.open(opt.record)) {
        std::perror(("tavrel-sim: " + opt.record).c_str());
        return 1;
    }
    sim.fd = open_udp(opt.addr, opt.port, sim.bound);
    if (sim.fd < 0) return 1;

    std::printf("tavrel-sim listening on %s\n", to_string(sim.bound).c_str());
    std::fflush(stdout);
    int rc = sim.run();
    close(sim.fd);
    if (sim.p23_fd >= 0) close(sim.p23_fd);
    return rc;
}
