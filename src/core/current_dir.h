// The working directory as the terminal shows it (in the title and after a
// change of directory).
#pragma once

#include <mutex>

#include "core/shared_records.h" // WORK_DIR_SIZE

// The current directory as last read: written by whoever reads it again (the
// key thread after a change of directory, the start-up), read by the title
// (main thread at the link's set-up, key thread after a change); both hold
// `lock` while they touch it, never while printing.
struct WorkDir {
    char work_dir[WORK_DIR_SIZE] = {};
    std::mutex lock;
};

// Sets the title from the connection caption and work_dir as they are.
void show_title(WorkDir& work_dir);
// Reads the current directory into work_dir, then sets the title.
void refresh_title(WorkDir& work_dir);

// Reads the current directory into work_dir and prints it with the format,
// which holds one %s.
void show_work_dir(WorkDir& work_dir, const char* format);
// The same as one line in the colour attribute, then the resting colour
// (con_line).
void show_work_dir_line(WorkDir& work_dir, int attribute, const char* format);
