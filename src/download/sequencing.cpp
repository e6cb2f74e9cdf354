#include "download/sequencing.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/link.h"
#include "core/term_state.h"
#include "core/text.h"
#include "core/unattended.h"
#include "download/download.h"
#include "download/download_report.h"
#include "download/file_name_prompt.h"

namespace {

// The controller's command line holds at most this many bytes, the
// carriage return included.
constexpr size_t RUN_COMMAND_SIZE = 128;

using ParamList = char[LIST_ENTRIES][LIST_ENTRY_SIZE];

void copy_run_params(ParamList params) {
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    std::memcpy(params, settings_state.run_params, sizeof(ParamList));
    for (int i = 0; i < LIST_ENTRIES; ++i) params[i][LIST_ENTRY_SIZE - 1] = 0;
}

// The next entry of the auto-download series, when there is one.
bool series_has_next() {
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    int index = download_state.auto_index;
    return index >= 0 && index < LIST_ENTRIES && settings_state.auto_files[index][0] != 0;
}

// Decides which file goes: the program for a hot-key download, the load
// command's file, or the next file of a series. The name is taken here, once:
// the transfer and the run command after it use this name, whatever the key
// thread does to current_file meanwhile (a load command, Alt+E). Returns the
// arming that the download served (download_wait as it was).
int choose_file(char* name) {
    int wait = download_state.download_wait.exchange(DOWNLOAD_WAIT_NONE);
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    if (wait == DOWNLOAD_WAIT_HOT_KEY) {
        copy_text(download_state.current_file, sizeof download_state.current_file,
                  settings_state.run_program);
    } else if (wait == DOWNLOAD_WAIT_NONE) {
        int index = download_state.auto_index;
        if (index >= 0 && index < LIST_ENTRIES && settings_state.auto_files[index][0] != 0) {
            copy_bytes_text(download_state.current_file, sizeof download_state.current_file,
                            settings_state.auto_files[index],
                            strnlen(settings_state.auto_files[index], LIST_ENTRY_SIZE));
            download_state.auto_index = index + 1;
        }
    }
    copy_text(name, FILE_NAME_SIZE, download_state.current_file);
    return wait;
}

// The run command after a download, a datagram per piece: the file's name
// (or "runr"), then a blank and each parameter, then CR.
void send_run_pieces(const char* name) {
    if (download_state.run_after_download) {
        download_state.run_after_download = 0;
        send_to_link("runr", 4);
    } else {
        download_state.send_name_after_download = 0;
        send_to_link(name, std::strlen(name));
    }
    ParamList params;
    copy_run_params(params);
    for (int i = 0; i < LIST_ENTRIES && params[i][0]; ++i) {
        send_to_link(" ", 1);
        send_to_link(params[i], std::strlen(params[i]));
    }
    send_to_link("\r", 1);
}

} // namespace

void on_download_trigger() {
    char name[FILE_NAME_SIZE];
    int served = choose_file(name);
    download_and_report(name); // what follows happens whether the transfer succeeded or not
    // Only the transfer that served a load command's own request ends its
    // wait: a load command armed while another transfer runs waits on.
    if (served == DOWNLOAD_WAIT_LOAD) download_state.load_done = 1;
    if (download_state.multi_download) {
        if (series_has_next())
            send_to_link("LOAD\r", 5); // the controller asks for the next file with a '!'
        else
            download_state.multi_download = 0;
        return;
    }
    if (download_state.send_name_after_download || download_state.run_after_download)
        send_run_pieces(name);
}

void send_run_command(const char* name) {
    char program[FILE_NAME_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        copy_text(program, sizeof program, settings_state.run_program);
    }
    if (program[0] == 0) return;
    ParamList params;
    copy_run_params(params);

    char line[RUN_COMMAND_SIZE + 1];
    size_t length = copy_text(line, sizeof line, name ? name : program);
    bool fits = std::strlen(name ? name : program) < RUN_COMMAND_SIZE;
    for (int i = 0; fits && i < LIST_ENTRIES && params[i][0]; ++i) {
        int n = std::snprintf(line + length, sizeof line - length, " %s", params[i]);
        fits = n >= 0 && length + static_cast<size_t>(n) < RUN_COMMAND_SIZE;
        if (fits) length += static_cast<size_t>(n);
    }
    // A command cut short would run the program with other parameters than
    // the operator set: one that does not fit is not sent at all.
    if (!fits) {
        set_color(COLOR_RED);
        con_printf("[Run command longer than %d bytes not sent]\n",
                   static_cast<int>(RUN_COMMAND_SIZE));
        set_color(COLOR_NORMAL);
        note_run_failure(EXIT_COMMAND_ERROR);
        return;
    }
    line[length++] = '\r';
    send_to_link(line, length);
}

void prompt_download_file() {
    con_puts("\n\rInput filename:");
    read_download_file_name();
}
