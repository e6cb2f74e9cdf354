// Keyboard input on a POSIX terminal: raw mode, non-blocking reads and a
// wake-up pipe so that the key thread can block in poll().
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/wake_pipe.h"

namespace {

struct termios saved_mode;
volatile int mode_saved = 0;    // read by the signal handler
volatile int meta_mode_set = 0; // read by the signal handler

// xterm's meta-sends-escape mode (private mode 1036): saved, then turned on,
// so that Alt+letter arrives as ESC and the letter whatever the user's
// resources say; put back with the input mode. Other terminals ignore it.
constexpr char META_SAVE_AND_SET[] = "\x1b[?1036s\x1b[?1036h";
constexpr char META_RESTORE[] = "\x1b[?1036r";

void write_to_terminal(const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}
// Set by whichever thread reads the end of the input (the key thread, or the
// main thread at the download's name prompt) and read by both.
std::atomic<bool> input_ended{false};

// The key thread's wake-up pipe, made on first use by either thread.
const WakePipe& wake_pipe() {
    static WakePipe wake;
    return wake;
}

} // namespace

void plat_key_init() {
    wake_pipe();
    if (!isatty(STDIN_FILENO)) return;
    struct termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    saved_mode = mode;
    mode_saved = 1;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    if (isatty(STDOUT_FILENO)) {
        write_to_terminal(META_SAVE_AND_SET, sizeof META_SAVE_AND_SET - 1);
        meta_mode_set = 1;
    }
}

// Async-signal-safe: called from the signal handler too.
void plat_key_restore() {
    if (mode_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    if (meta_mode_set) {
        meta_mode_set = 0;
        write_to_terminal(META_RESTORE, sizeof META_RESTORE - 1);
    }
}

int plat_key_read(unsigned char* buffer, int capacity) {
    if (input_ended) return -1;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
    ssize_t n = read(STDIN_FILENO, buffer, static_cast<size_t>(capacity));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    input_ended = true; // end of file, or the terminal went away
    return -1;
}

int plat_key_wait(int timeout_ms) {
    struct pollfd p[2] = {{wake_pipe().read_end(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    int count = input_ended ? 1 : 2; // nothing spins on an input that has ended
    int r = poll(p, static_cast<nfds_t>(count), timeout_ms);
    if (r <= 0) return 0;
    if (p[0].revents) wake_pipe().drain();
    return (count == 2 && p[1].revents) ? 1 : 0;
}

void plat_key_wake() {
    wake_pipe().wake();
}

bool plat_in_is_terminal() {
    return isatty(STDIN_FILENO) == 1;
}
