// Files and directories with the Windows file calls. A running script holds
// its file without sharing, every other reader shares it for reading, so a
// second open of a running script is refused by the system itself. Drives
// are real: each has its own current directory.
#include <windows.h>

#include <cstdio>
#include <cstring>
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

int not_a_file() {
    file_error = PLAT_NOT_A_FILE;
    return -1;
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the name is one of the reserved device names (CON, PRN, AUX, NUL,
// COM1..COM9, LPT1..LPT9, CONIN$, CONOUT$), which name a device in every
// directory and with any extension, or a path into the device namespace
// ("\\.\" or "\\?\"). Opening such a device may wait for it for ever.
bool device_name(const char* path) {
    if ((path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
        (path[2] == '.' || path[2] == '?'))
        return true;
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    char stem[8];
    size_t n = 0;
    for (; base[n] && base[n] != '.' && base[n] != ' '; ++n) {
        if (n + 1 >= sizeof stem) return false;
        stem[n] = upper(base[n]);
    }
    stem[n] = 0;
    for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (std::strcmp(stem, reserved) == 0) return true;
    return n == 4 && (std::strncmp(stem, "COM", 3) == 0 || std::strncmp(stem, "LPT", 3) == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// Keeps the handle only when it is a file on a disk (not a pipe, a console
// or another device).
HANDLE regular_only(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return h;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        SetLastError(ERROR_INVALID_HANDLE);
        not_a_file();
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

} // namespace

int plat_file_open_read(const char* name, bool exclusive) {
    if (device_name(name)) return not_a_file();
    HANDLE h = CreateFileA(name, GENERIC_READ, exclusive ? 0 : FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed();
    h = regular_only(h);
    if (h == INVALID_HANDLE_VALUE) return -1;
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
    if (device_name(name)) return not_a_file();
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed();
    h = regular_only(h);
    if (h == INVALID_HANDLE_VALUE) return -1;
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

// All the bytes or none: a write that fails or stops short is cut back to
// where it began, so that the log holds whole datagrams only.
int plat_log_write(int file, const void* bytes, size_t length) {
    HANDLE h = handle_of(file);
    LARGE_INTEGER zero, start;
    zero.QuadPart = 0;
    bool known = SetFilePointerEx(h, zero, &start, FILE_CURRENT) != 0;
    DWORD written = 0;
    BOOL wrote = WriteFile(h, bytes, static_cast<DWORD>(length), &written, nullptr);
    if (wrote && written == length) return static_cast<int>(length);
    DWORD error = wrote ? static_cast<DWORD>(ERROR_DISK_FULL) : GetLastError();
    if (known && SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) SetEndOfFile(h);
    file_error = static_cast<int>(error);
    return -1;
}

// The new text goes to a file beside the old one, flushed to the disk, then
// moved over it in one step. A symbolic link is followed to the file it
// names, which is replaced; the link stays.
int plat_replace_text_file(const char* name, const char* text, size_t length) {
    if (device_name(name)) return not_a_file();
    char target[MAX_PATH + 1];
    if (std::strlen(name) >= sizeof target) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return failed();
    }
    std::strcpy(target, name);
    HANDLE old = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (old != INVALID_HANDLE_VALUE) {
        DWORD type = GetFileType(old);
        BY_HANDLE_FILE_INFORMATION info;
        bool directory = GetFileInformationByHandle(old, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        char final_path[MAX_PATH + 8];
        DWORD n = GetFinalPathNameByHandleA(old, final_path, sizeof final_path, 0);
        CloseHandle(old);
        if (type != FILE_TYPE_DISK || directory) return not_a_file();
        if (read_only) {
            SetLastError(ERROR_ACCESS_DENIED);
            return failed();
        }
        // "\\?\C:\dir\name": the file the name ends at, links followed.
        if (n > 4 && n < sizeof final_path && std::strncmp(final_path, "\\\\?\\", 4) == 0 &&
            final_path[5] == ':')
            std::strcpy(target, final_path + 4);
    }
    // The new file is made by this call (CREATE_NEW): a file or a hard link
    // planted under the name is never written through; another name is
    // taken instead.
    char temp[MAX_PATH + 24];
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        int made = std::snprintf(temp, sizeof temp, "%s.%lu.%d.new", target,
                                 static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        if (made < 0 || static_cast<size_t>(made) >= sizeof temp) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return failed();
        }
        h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return failed();
    }
    if (h == INVALID_HANDLE_VALUE) return failed();
    // Text mode: each LF goes out as CR LF.
    bool ok = true;
    char chunk[512];
    size_t used = 0;
    for (size_t i = 0; i <= length && ok; ++i) {
        if (i == length || used + 2 > sizeof chunk) {
            DWORD written = 0;
            ok =
                WriteFile(h, chunk, static_cast<DWORD>(used), &written, nullptr) && written == used;
            used = 0;
            if (i == length) break;
        }
        if (text[i] == '\n') chunk[used++] = '\r';
        chunk[used++] = text[i];
    }
    DWORD error = ok ? 0 : GetLastError();
    if (ok && !FlushFileBuffers(h)) error = GetLastError(), ok = false;
    CloseHandle(h);
    if (ok && !MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError(), ok = false;
    if (!ok) {
        DeleteFileA(temp);
        file_error = static_cast<int>(error != 0 ? error : ERROR_WRITE_FAULT);
        return -1;
    }
    return 0;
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
