// Files and directories with the Windows file calls. A running script holds
// its file without sharing, every other reader shares it for reading, so a
// second open of a running script is refused by the system itself. Drives
// are real: each has its own current directory.
#include <windows.h>

#include <direct.h>
#include <mutex>

#include "platform/platform.h"

namespace {

// Open files by number: the layer hands out small numbers, not handles.
constexpr int MOST_FILES = 32;
HANDLE files[MOST_FILES];
std::mutex files_lock;
thread_local int file_error = 0;

int remember(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) {
        file_error = static_cast<int>(GetLastError());
        return -1;
    }
    std::lock_guard<std::mutex> guard(files_lock);
    for (int i = 0; i < MOST_FILES; ++i) {
        if (files[i] == nullptr) {
            files[i] = h;
            return i;
        }
    }
    CloseHandle(h);
    file_error = ERROR_TOO_MANY_OPEN_FILES;
    return -1;
}

HANDLE handle_of(int file) {
    if (file < 0 || file >= MOST_FILES) return INVALID_HANDLE_VALUE;
    std::lock_guard<std::mutex> guard(files_lock);
    return files[file] ? files[file] : INVALID_HANDLE_VALUE;
}

void forget(int file) {
    if (file < 0 || file >= MOST_FILES) return;
    HANDLE h;
    {
        std::lock_guard<std::mutex> guard(files_lock);
        h = files[file];
        files[file] = nullptr;
    }
    if (h) CloseHandle(h);
}

int failed() {
    file_error = static_cast<int>(GetLastError());
    return -1;
}

} // namespace

int plat_file_open_read(const char* name, bool exclusive) {
    HANDLE h = CreateFileA(name, GENERIC_READ, exclusive ? 0 : FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return remember(h);
}

int plat_file_read(int file, void* buffer, size_t length) {
    DWORD read = 0;
    if (!ReadFile(handle_of(file), buffer, static_cast<DWORD>(length), &read, nullptr))
        return failed();
    return static_cast<int>(read);
}

int plat_file_seek(int file, int64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(handle_of(file), to, nullptr, FILE_BEGIN) ? 0 : failed();
}

int64_t plat_file_size(int file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(handle_of(file), &size) ? static_cast<int64_t>(size.QuadPart) : 0;
}

int plat_file_mtime(int file, struct tm* local) {
    FILETIME written, local_time;
    SYSTEMTIME t;
    if (!GetFileTime(handle_of(file), nullptr, nullptr, &written) ||
        !FileTimeToLocalFileTime(&written, &local_time) || !FileTimeToSystemTime(&local_time, &t))
        return failed();
    *local = tm{};
    local->tm_year = t.wYear - 1900;
    local->tm_mon = t.wMonth - 1;
    local->tm_mday = t.wDay;
    local->tm_hour = t.wHour;
    local->tm_min = t.wMinute;
    local->tm_sec = t.wSecond;
    local->tm_wday = t.wDayOfWeek;
    local->tm_isdst = -1;
    return 0;
}

void plat_file_close(int file) {
    forget(file);
}

int plat_file_error() {
    return file_error;
}

int plat_log_open(const char* name) {
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    int file = remember(h);
    if (file < 0) return -1;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
        failed();
        forget(file);
        return -1;
    }
    return file;
}

int plat_log_write(int file, const void* bytes, size_t length) {
    DWORD written = 0;
    if (!WriteFile(handle_of(file), bytes, static_cast<DWORD>(length), &written, nullptr) ||
        written != length)
        return failed();
    return static_cast<int>(length);
}

void plat_log_close(int file) {
    forget(file);
}

int plat_chdir(const char* path) {
    return SetCurrentDirectoryA(path) ? 0 : failed();
}

int plat_set_drive(int drive) {
    return _chdrive(drive + 1) == 0 ? 0 : -1;
}

void plat_getcwd(char* buffer, size_t capacity) {
    if (capacity == 0) return;
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(capacity), buffer);
    if (n == 0 || n >= capacity) buffer[0] = 0;
}
