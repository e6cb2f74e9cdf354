// Process end and fatal signals: the terminal's input mode is put back on
// every way out.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/signal_guard.h"

// Builds with the address sanitizer check for leaks on the way out, which
// _exit() would otherwise skip.
#if defined(__SANITIZE_ADDRESS__)
#define TAVREL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TAVREL_LEAK_CHECK 1
#endif
#endif
#ifdef TAVREL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

void on_fatal_signal(int sig) {
    plat_key_restore();
    signal_guard::dying.store(1);
    if (signal_guard::log_write_active.load()) {
        // The log writer ends the process as soon as its write is complete.
        signal_guard::pending_signal.store(sig);
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void plat_guard_std_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // open() takes the lowest free number, which is fd itself.
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

void plat_install_signal_handlers() {
    struct sigaction action = {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
    signal(SIGPIPE, SIG_IGN); // a closed output must not end the program
    // A file size limit (ulimit -f) makes a write fail with EFBIG, which the
    // log and the settings file report, instead of ending the program.
    signal(SIGXFSZ, SIG_IGN);
}

void plat_exit(int code) {
    plat_key_restore();
#ifdef TAVREL_LEAK_CHECK
    // Ends the process with the leak checker's exit code when it finds one.
    __lsan_do_leak_check();
#endif
    _exit(code);
}
