// An LD_PRELOAD shim that counts heap allocations of a program after a
// trigger, for the memory benchmark.
//   SIGUSR1  starts counting from 0 (the program's start-up is over);
//   SIGUSR2  writes the count so far, in decimal and a line end, to the file
//            named by TAVREL_ALLOC_COUNT_FILE (the program itself ends with
//            _exit, so nothing can be written at its end).
// With TAVREL_ALLOC_TRACE=FILE every counted allocation also writes its call
// stack to FILE, to find where it comes from.
// Counted: malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign,
// valloc, pvalloc and every form of operator new (each once: the shim's
// operator new takes the memory from the C library directly).
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <new>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
const char* count_file = nullptr;
int trace_fd = -1;
__attribute__((tls_model("initial-exec"))) thread_local bool in_trace = false;

void note() {
    if (!counting.load(std::memory_order_relaxed)) return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (trace_fd < 0 || in_trace) return;
    in_trace = true;
    void* frames[32];
    int n = backtrace(frames, 32);
    static const char line[] = "--- allocation after start-up:\n";
    ssize_t ignored = write(trace_fd, line, sizeof line - 1);
    (void)ignored;
    backtrace_symbols_fd(frames, n, trace_fd);
    in_trace = false;
}

void on_start(int) {
    allocations.store(0);
    counting.store(true);
}

void on_report(int) {
    if (!count_file) return;
    int saved = errno;
    char text[24];
    char* p = text + sizeof text;
    *--p = '\n';
    long v = allocations.load();
    do *--p = static_cast<char>('0' + v % 10);
    while ((v /= 10) > 0);
    int fd = open(count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t ignored = write(fd, p, static_cast<size_t>(text + sizeof text - p));
        (void)ignored;
        close(fd);
    }
    errno = saved;
}

__attribute__((constructor)) void install() {
    count_file = getenv("TAVREL_ALLOC_COUNT_FILE");
    const char* t = getenv("TAVREL_ALLOC_TRACE");
    if (t && t[0]) trace_fd = open(t, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (trace_fd >= 0) {
        void* frames[2];
        backtrace(frames, 2); // loads the unwinder now, not inside a counted call
    }
    struct sigaction action = {};
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_start;
    sigaction(SIGUSR1, &action, nullptr);
    action.sa_handler = on_report;
    sigaction(SIGUSR2, &action, nullptr);
}

void* new_memory(size_t size) {
    note();
    void* p = __libc_malloc(size ? size : 1);
    return p;
}

void* new_aligned(size_t size, std::align_val_t align) {
    note();
    return __libc_memalign(static_cast<size_t>(align), size ? size : 1);
}

} // namespace

extern "C" {

void* malloc(size_t size) {
    note();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    note();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    note();
    return __libc_realloc(p, size);
}

int posix_memalign(void** p, size_t align, size_t size) {
    note();
    if (align % sizeof(void*) != 0 || (align & (align - 1)) != 0) return EINVAL;
    void* m = __libc_memalign(align, size);
    if (!m) return ENOMEM;
    *p = m;
    return 0;
}

void* aligned_alloc(size_t align, size_t size) {
    note();
    return __libc_memalign(align, size);
}

void* memalign(size_t align, size_t size) {
    note();
    return __libc_memalign(align, size);
}

void* valloc(size_t size) {
    note();
    return __libc_valloc(size);
}

void* pvalloc(size_t size) {
    note();
    return __libc_pvalloc(size);
}

} // extern "C"

void* operator new(size_t size) {
    void* p = new_memory(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) {
    void* p = new_memory(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return new_memory(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return new_memory(size);
}
void* operator new(size_t size, std::align_val_t align) {
    void* p = new_aligned(size, align);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size, std::align_val_t align) {
    void* p = new_aligned(size, align);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return new_aligned(size, align);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return new_aligned(size, align);
}
void operator delete(void* p) noexcept {
    __libc_free(p);
}
void operator delete[](void* p) noexcept {
    __libc_free(p);
}
void operator delete(void* p, size_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept {
    __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    __libc_free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    __libc_free(p);
}
