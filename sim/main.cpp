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
#include "os.h"
#include "sim.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// "PORT PID": written under another name first, so that a script that waits
// for the file never reads half of it.
bool write_ready_file(const std::string& path, const sockaddr_in& bound) {
    std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "%d %ld\n", ntohs(bound.sin_port), os_process_id());
    bool written = std::fclose(f) == 0;
    return written && os_replace_file(part, path);
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    int code = parse_options(argc, argv, opt);
    if (code >= 0) return code;

    std::error_code ec;
    if (!std::filesystem::is_directory(opt.save_dir, ec)) {
        std::fprintf(stderr, "tavrel-sim: %s is not a directory\n", opt.save_dir.c_str());
        return 1;
    }

    Sim sim(opt);
    if (!opt.record.empty() && !sim.recorder.open(opt.record)) {
        std::perror(("tavrel-sim: " + opt.record).c_str());
        return 1;
    }
    if (!opt.record_sent.empty() && !sim.sent_recorder.open(opt.record_sent)) {
        std::perror(("tavrel-sim: " + opt.record_sent).c_str());
        return 1;
    }
    if (!os_start()) {
        std::fprintf(stderr, "tavrel-sim: the system's sockets cannot be used\n");
        return 1;
    }
    sim.fd = open_udp(opt.addr, opt.port, sim.bound);
    if (sim.fd < 0) return 1;
    if (!opt.ready_file.empty() && !write_ready_file(opt.ready_file, sim.bound)) {
        std::fprintf(stderr, "tavrel-sim: cannot write %s: %s\n", opt.ready_file.c_str(),
                     os_file_error_text().c_str());
        return 1;
    }
    std::printf("tavrel-sim listening on %s\n", to_string(sim.bound).c_str());
    std::fflush(stdout);
    int rc = sim.run();
    os_close_socket(sim.fd);
    os_close_socket(sim.p23_fd);
    return rc;
}
