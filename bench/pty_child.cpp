/*
 * Runs a program under a pseudo-terminal whose master end is non-blocking and read on the caller's
 * thread. read_some is the one reading step, and type, drain_quiet, wait_for and wait_exit all go
 * through it. Only reads made with keep set add to tail_, which wait_for searches until forget
 * clears it. The destructor kills and reaps a child whose exit wait_exit has not yet recorded.
 */
#include "pty_child.h"

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Once tail_ passes 1 MiB it is cut to its last 512 KiB.
constexpr size_t KEEP_LIMIT = 1u << 20; // the tail that wait_for searches

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

} // namespace

PtyChild::PtyChild(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& environment)
    : buffer_(1u << 16) {
    struct winsize size = {};
    size.ws_row = 50;
    size.ws_col = 160;
    // The child gets the terminal as its controlling terminal, sized 50 rows by 160 columns;
    // master_ is the parent's end.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        // Exit 126 (chdir failed) and 127 (execv failed) show up through wait_exit.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // putenv keeps the pointer itself; these strings stay alive until execv replaces the
        // process.
        for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid_ < 0) return;
    // Non-blocking, so read_some can try a read first and poll only when nothing is waiting.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyChild::~PtyChild() {
    if (pid_ > 0 && status_ == -1000) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

void PtyChild::type(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            // Reached on EAGAIN, EINTR or a zero-byte write: reading the program's output lets a
            // program blocked on its own writes go on reading input.
            read_some(1, true); // make room: the program may be blocked writing
        }
    }
}

long PtyChild::read_some(int limit_ms, bool keep, size_t* line_feeds) {
    ssize_t n = read(master_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EAGAIN && limit_ms != 0) {
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, limit_ms) <= 0) return 0;
        n = read(master_, buffer_.data(), buffer_.size());
    }
    // -1 means the side closed: either an error other than EAGAIN or EINTR, or end of file.
    if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    if (n == 0) return -1;
    if (line_feeds)
        *line_feeds = static_cast<size_t>(std::count(buffer_.data(), buffer_.data() + n, '\n'));
    if (keep) {
        tail_.append(buffer_.data(), static_cast<size_t>(n));
        // Example: at 1,048,600 bytes, 524,312 are erased and 524,288 remain.
        if (tail_.size() > KEEP_LIMIT) tail_.erase(0, tail_.size() - KEEP_LIMIT / 2);
    }
    return n;
}

size_t PtyChild::drain_quiet(int quiet_ms, int limit_ms) {
    size_t total = 0;
    auto start = Clock::now();
    while (elapsed_ms(start) < limit_ms) {
        long n = read_some(quiet_ms);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

bool PtyChild::wait_for(const std::string& text, int limit_ms) {
    auto start = Clock::now();
    for (;;) {
        if (tail_.find(text) != std::string::npos) return true;
        int left = limit_ms - elapsed_ms(start);
        if (left <= 0) return false;
        // Waits in slices of at most 50 ms so the tail is searched again after each read; on
        // close, the tail is searched one last time.
        if (read_some(left < 50 ? left : 50) < 0) return tail_.find(text) != std::string::npos;
    }
}

int PtyChild::wait_exit(int limit_ms) {
    if (status_ != -1000 || pid_ <= 0) return status_;
    auto start = Clock::now();
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // A signal death comes back negative, for example SIGKILL as -9.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            return status_;
        }
        if (elapsed_ms(start) > limit_ms) return -1000;
        // Output is read and dropped so a child blocked writing can reach its exit; the 2 ms sleep
        // only happens once the side has closed, so the loop does not spin.
        if (read_some(5, false) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
