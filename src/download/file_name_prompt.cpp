#include "download/file_name_prompt.h"

#include "core/console.h"
#include "core/shared_records.h"
#include "core/text.h"
#include "keyboard/key_reader.h"

namespace {
constexpr int TYPED_PATH_SIZE = 260; // the longest path the platform takes
}

void read_download_file_name(char* name) {
    name[0] = 0;
    char line[TYPED_PATH_SIZE];
    if (!read_line(line, sizeof line)) return;
    // The name is split off a buffer as long as the line, so that a name that
    // does not fit a request's name (FILE_NAME_SIZE) is seen whole and refused rather than cut
    // into the name of some other file.
    char whole[TYPED_PATH_SIZE];
    size_t length = path_name_ext(line, whole, sizeof whole);
    if (length == 0) return;
    if (length >= FILE_NAME_SIZE) {
        con_line(COLOR_RED, "\n\rFile name longer than %d characters:%s\n\r", FILE_NAME_SIZE - 1,
                 whole);
        return;
    }
    copy_text(name, FILE_NAME_SIZE, whole);
}

void prompt_download_file(char* name) {
    con_text("\n\rInput filename:");
    read_download_file_name(name);
}
