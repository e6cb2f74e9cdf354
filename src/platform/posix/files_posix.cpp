// Files and directories. Share modes are flock locks: a running script holds
// its file with an exclusive lock, every other open takes a shared one, and
// an open whose lock cannot be had fails like a refused open.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/protected_links.h"

namespace {

// The error of the last file call that failed on this thread: errno, or
// PLAT_NOT_A_FILE.
thread_local int file_error = 0;

int fail_file(int error) {
    file_error = error;
    errno = error > 0 ? error : EINVAL;
    return -1;
}

// Keeps only a regular file, which is then used as an ordinary blocking
// descriptor. A name that is something else (a FIFO, a device: a serial port
// or a watchdog acts on being opened) is refused by its type before it is
// opened; the open itself never waits (O_NONBLOCK), never makes a terminal
// the controlling one (O_NOCTTY), and the type is checked again on the
// descriptor, for a name replaced in between.
int open_regular(const char* name, int flags, mode_t mode = 0) {
    struct stat named;
    if (stat(name, &named) == 0) {
        if (!S_ISREG(named.st_mode)) return fail_file(PLAT_NOT_A_FILE);
    } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
        return fail_file(errno);
    }
    int fd = open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return fail_file(errno);
    struct stat st;
    int error = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : PLAT_NOT_A_FILE;
    if (error != 0) {
        close(fd);
        return fail_file(error);
    }
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errno;
        close(fd);
        return fail_file(error);
    }
    return fd;
}

} // namespace

int plat_file_open_read(const char* name, bool exclusive) {
    int fd = open_regular(name, O_RDONLY);
    if (fd < 0) return -1;
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        int saved = errno;
        close(fd);
        return fail_file(saved);
    }
    return fd;
}

int plat_file_read(int file, void* buffer, size_t length) {
    ssize_t n;
    do n = read(file, buffer, length);
    while (n < 0 && errno == EINTR);
    if (n < 0) fail_file(errno);
    return static_cast<int>(n);
}

int plat_file_seek(int file, int64_t offset) {
    return lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0 ? fail_file(errno) : 0;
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
    return file_error;
}

// In append mode: every write goes to the end of the file as it is then, so
// that two programs logging to one file never write over each other.
int plat_log_open(const char* name) {
    return open_regular(name, O_WRONLY | O_CREAT | O_APPEND, 0644);
}

void plat_log_close(int file) {
    if (file >= 0) close(file);
}

namespace {

// The directory a path names its last part in ("." for a bare name).
void directory_of(const char* path, char* dir, size_t capacity) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::snprintf(dir, capacity, ".");
        return;
    }
    size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::snprintf(dir, capacity, "%.*s", static_cast<int>(n), path);
}

// Whether the kernel would follow the link under fs.protected_symlinks
// (protected_links.h), whatever the system's setting.
bool may_follow(const char* link, const struct stat& link_stat) {
    if (link_stat.st_uid == geteuid()) return true;
    char dir[PATH_MAX];
    directory_of(link, dir, sizeof dir);
    struct stat dir_stat;
    if (stat(dir, &dir_stat) != 0) return false;
    return link_followable(geteuid(), link_stat.st_uid, dir_stat.st_mode, dir_stat.st_uid);
}

// Follows symbolic links from `name` to the file they end at (which need not
// exist yet), at most 32 of them, each only where the kernel would follow it
// (may_follow; EACCES otherwise, as the kernel's). 0 with the path in
// `target`, or -1.
int resolve_links(const char* name, char* target, size_t capacity) {
    if (std::strlen(name) >= capacity) return fail_file(ENAMETOOLONG);
    std::strcpy(target, name);
    for (int hops = 0; hops < 32; ++hops) {
        struct stat st;
        if (lstat(target, &st) != 0) return errno == ENOENT ? 0 : fail_file(errno);
        if (!S_ISLNK(st.st_mode)) return 0;
        if (!may_follow(target, st)) return fail_file(EACCES);
        char link[PATH_MAX];
        ssize_t n = readlink(target, link, sizeof link - 1);
        if (n < 0) return fail_file(errno);
        link[n] = 0;
        // A relative link is taken from the directory the link is in.
        const char* slash = std::strrchr(target, '/');
        size_t keep =
            link[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - target) + 1;
        if (keep + static_cast<size_t>(n) >= capacity) return fail_file(ENAMETOOLONG);
        std::memcpy(target + keep, link, static_cast<size_t>(n) + 1);
    }
    return fail_file(ELOOP);
}

int write_all(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

// Whether the file may be written by this user, as its mode says: a file
// without the write permission is not replaced behind the user's back (a
// shell's "echo > file" says "Permission denied"). Root may write any file,
// but one without any write bit was made read-only on purpose: it is refused
// too.
bool writable(const char* path, const struct stat& st) {
    if (geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

// A new file beside `target` for its new text, made by this call alone
// (O_EXCL: never a file or link already there; another name when one is).
// Returns the descriptor with the name in `temp`, or -1.
int make_new_file(const char* target, char* temp, size_t capacity, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int written = std::snprintf(temp, capacity, "%s.%ld.%d.new", target,
                                    static_cast<long>(getpid()), attempt);
        if (written < 0 || static_cast<size_t>(written) >= capacity) return fail_file(ENAMETOOLONG);
        int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return fail_file(errno);
    }
    return fail_file(EEXIST);
}

// The directory's own entry is made lasting too, where the system allows it.
void sync_directory_of(const char* path) {
    char dir[PATH_MAX];
    directory_of(path, dir, sizeof dir);
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

int plat_replace_text_file(const char* name, const char* text, size_t length) {
    char target[PATH_MAX];
    if (resolve_links(name, target, sizeof target) != 0) return -1;
    struct stat old;
    bool exists = stat(target, &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return fail_file(PLAT_NOT_A_FILE);
    if (exists && !writable(target, old)) return fail_file(EACCES);
    char temp[PATH_MAX + 32];
    mode_t mode = exists ? (old.st_mode & 07777) : 0666;
    int fd = make_new_file(target, temp, sizeof temp, mode);
    if (fd < 0) return -1;
    int error = 0;
    if (exists) {
        int kept = fchmod(fd, mode); // the old file's mode, where the system lets us
        (void)kept;
    }
    if (write_all(fd, text, length) != 0 || fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp, target) != 0) error = errno;
    if (error != 0) {
        unlink(temp);
        return fail_file(error);
    }
    sync_directory_of(target);
    return 0;
}

int plat_chdir(const char* path) {
    return chdir(path) == 0 ? 0 : fail_file(errno);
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
// waits for a write that has begun and ends the process right after it. The
// file is in append mode, so the datagram begins where the file ends just
// before the write (another program may have written since the last one):
// a part of it is cut back to that size.
int plat_log_write(int file, const void* bytes, size_t length) {
    using namespace signal_guard;
    log_write_active.store(1);
    if (dying.load()) die_of_pending_signal();
    struct stat st;
    off_t start = fstat(file, &st) == 0 ? st.st_size : -1;
    const char* p = static_cast<const char*>(bytes);
    size_t left = length;
    int error = 0;
    while (left > 0) {
        ssize_t n = write(file, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // A part of the datagram is taken back: the log keeps whole ones only.
    if (left > 0 && start >= 0) {
        int cut = ftruncate(file, start); // a failure leaves the part: nothing else to do
        (void)cut;
    }
    log_write_active.store(0);
    if (dying.load()) die_of_pending_signal();
    if (left > 0) return fail_file(error != 0 ? error : ENOSPC);
    return static_cast<int>(length);
}
