// Files and directories. Share modes are flock locks: a running script holds
// its file with an exclusive lock, every other open takes a shared one, and
// an open whose lock cannot be had fails like a refused open.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

int plat_file_open_read(const char* name, bool exclusive) {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int plat_file_read(int file, void* buffer, size_t length) {
    ssize_t n;
    do n = read(file, buffer, length);
    while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int plat_file_seek(int file, int64_t offset) {
    return lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0;
}

int64_t plat_file_size(int file) {
    struct stat st;
    return fstat(file, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

int plat_file_mtime(int file, struct tm* local) {
    struct stat st;
    if (fstat(file, &st) != 0) return -1;
    time_t t = st.st_mtime;
    return localtime_r(&t, local) ? 0 : -1;
}

void plat_file_close(int file) {
    if (file >= 0) close(file);
}

int plat_file_error() {
    return errno;
}

int plat_log_open(const char* name) {
    int fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (lseek(fd, 0, SEEK_END) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void plat_log_close(int file) {
    if (file >= 0) close(file);
}

int plat_chdir(const char* path) {
    return chdir(path) == 0 ? 0 : -1;
}

int plat_set_drive(int) {
    return -1;
}

void plat_getcwd(char* buffer, size_t capacity) {
    if (capacity == 0) return;
    if (getcwd(buffer, capacity) == nullptr) buffer[0] = 0;
}

#include <csignal>

#include "platform/posix/signal_guard.h"

namespace signal_guard {
std::atomic<int> log_write_active{0};
std::atomic<int> dying{0};
std::atomic<int> pending_signal{0};
} // namespace signal_guard

namespace {
[[noreturn]] void die_of_pending_signal() {
    int sig;
    while ((sig = signal_guard::pending_signal.load()) == 0) pause();
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
}
} // namespace

// A whole datagram goes to the log or nothing does: the fatal-signal handler
// waits for a write that has begun and ends the process right after it.
int plat_log_write(int file, const void* bytes, size_t length) {
    using namespace signal_guard;
    log_write_active.store(1);
    if (dying.load()) die_of_pending_signal();
    const char* p = static_cast<const char*>(bytes);
    size_t left = length;
    while (left > 0) {
        ssize_t n = write(file, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    log_write_active.store(0);
    if (dying.load()) die_of_pending_signal();
    return left == 0 ? static_cast<int>(length) : -1;
}
