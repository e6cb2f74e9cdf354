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
#include "platform/windows/device_names.h"

namespace {

// Open files by number: the layer hands out small numbers, not handles.
constexpr int MOST_FILES = 32;
HANDLE files[MOST_FILES];
// A log's second handle, for cutting a failed write back (or
// INVALID_HANDLE_VALUE); nullptr for other files.
HANDLE cut_back[MOST_FILES];
std::mutex files_lock;
// The byte whose lock the writers of a log take turns by: 2^62, far beyond
// the end of any file.
constexpr DWORD LOG_TURN_OFFSET_HIGH = 0x40000000;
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
    HANDLE h, cut;
    {
        std::lock_guard<std::mutex> guard(files_lock);
        h = files[file];
        files[file] = nullptr;
        cut = cut_back[file];
        cut_back[file] = nullptr;
    }
    if (h) CloseHandle(h);
    if (cut && cut != INVALID_HANDLE_VALUE) CloseHandle(cut);
}

int failed() {
    file_error = static_cast<int>(GetLastError());
    return -1;
}

int not_a_file() {
    file_error = PLAT_NOT_A_FILE;
    return -1;
}

int a_device() {
    file_error = PLAT_DEVICE_NAME;
    return -1;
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
    if (windows_device_name(name)) return a_device();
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

// The log: appended to (FILE_APPEND_DATA without FILE_WRITE_DATA: the
// system puts each write at the end of the file as it is then), shared for
// reading and writing, so that several programs may log to one file. A
// second handle of the same file, opened for writing, only ever cuts a
// failed write back.
int plat_log_open(const char* name) {
    if (windows_device_name(name)) return a_device();
    HANDLE h =
        CreateFileA(name, FILE_APPEND_DATA | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed();
    h = regular_only(h);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // Without it (a file this user may only append to) a failed write stays
    // in part.
    HANDLE cut = ReOpenFile(h, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    int file = remember(h);
    if (file < 0) {
        if (cut != INVALID_HANDLE_VALUE) CloseHandle(cut);
        return -1;
    }
    std::lock_guard<std::mutex> guard(files_lock);
    cut_back[file] = cut;
    return file;
}

// One write of the whole datagram, all or nothing. The writers of a log
// take turns by a lock on one byte far beyond any end of the file (no one
// reads or writes there): the size before the write is then the point a
// failed write is cut back to, and no other program's datagram lies beyond
// it. (Windows itself keeps appended writes whole; wine's append is a look
// at the size and a write there, which the turn makes whole too.)
int plat_log_write(int file, const void* bytes, size_t length) {
    HANDLE h = handle_of(file);
    HANDLE cut;
    {
        std::lock_guard<std::mutex> guard(files_lock);
        cut = file >= 0 && file < MOST_FILES ? cut_back[file] : INVALID_HANDLE_VALUE;
    }
    OVERLAPPED turn = {};
    turn.OffsetHigh = LOG_TURN_OFFSET_HIGH;
    bool locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
    LARGE_INTEGER start;
    bool known = GetFileSizeEx(h, &start) != 0;
    DWORD written = 0;
    BOOL wrote = WriteFile(h, bytes, static_cast<DWORD>(length), &written, nullptr);
    int result = static_cast<int>(length);
    if (!wrote || written != length) {
        DWORD error = wrote ? static_cast<DWORD>(ERROR_DISK_FULL) : GetLastError();
        if (known && cut != nullptr && cut != INVALID_HANDLE_VALUE) {
            FILE_END_OF_FILE_INFO end;
            end.EndOfFile = start;
            SetFileInformationByHandle(cut, FileEndOfFileInfo, &end, sizeof end);
        }
        file_error = static_cast<int>(error);
        result = -1;
    }
    if (locked) UnlockFileEx(h, 0, 1, 0, &turn);
    return result;
}

// The new text goes to a file beside the old one, flushed to the disk, then
// moved over it in one step. A symbolic link is followed to the file it
// names, which is replaced; the link stays.
int plat_replace_text_file(const char* name, const char* text, size_t length) {
    if (windows_device_name(name)) return a_device();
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

// A device name is refused before the system opens it as a directory.
int plat_chdir(const char* path) {
    if (windows_device_name(path)) return a_device();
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
