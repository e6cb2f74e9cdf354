/*
 * Starts the terminal on the main thread. It installs hooks and signal handlers, prepares key
 * input and the console title, and shows the banner. It then reads the settings, lets the
 * command-line options override them in the shared term record, and writes them back only when an
 * option marked them dirty. Finally it starts the key thread and the socket library and hands
 * control to the link loop.
 */
#include "app/startup.h"

#include <cstring>
#include <ctime>

#include "app/hooks.h"
#include "core/console.h"
#include "core/link.h"
#include "core/term_state.h"
#include "core/text.h"
#include "keyboard/key_reader.h"
#include "keyboard/key_thread.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace {

[[noreturn]] void usage_exit() {
    con_puts("usage: client [-p:x] [-s:IP]\n\n");
    con_puts("       /p:x      Remote port to send to\n");
    con_puts("       /s:IP     Server\xA1\xA6s IP address or host name\n");
    plat_exit(1);
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A value too long for server_text is dropped whole rather than cut short; the copy is made under
// term.text_lock.
void set_server(const char* value) {
    std::lock_guard<std::mutex> guard(term.text_lock);
    if (std::strlen(value) < sizeof term.server_text)
        copy_text(term.server_text, sizeof term.server_text, value);
}

void show_banner() {
    set_color(COLOR_GREEN);
    con_puts("tavrel " TAVREL_VERSION " - UDP console terminal for networked controllers\n");
    con_puts("(c) 2026 the tavrel project. Free software under the MIT licence.\n");
    set_color(COLOR_NORMAL);
}

} // namespace

// Arguments not led by '-' or '/' are skipped, and the option letter is compared without case. Any
// other letter, or a bare "-", prints the usage text and exits with code 1.
void apply_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' && arg[0] != '/') continue;
        size_t length = std::strlen(arg);
        switch (lower(arg[1])) {
        case 'l':
            term.broadcast_mode = 1;
            term.line_mode = 1;
            break;
        case 'p':
            // The value starts after the three characters of "-p:", so for "-p:8080" it is "8080";
            // a bare "-p" or "-p:" changes nothing.
            if (length > 3) {
                term.server_port = parse_int(arg + 3);
                term.settings_dirty = 1;
            }
            break;
        case 's':
            if (length > 3) {
                // length - 3 is the address length; it needs room for its NUL, so SERVER_TEXT_SIZE
                // or more does not fit.
                if (length - 3 >= SERVER_TEXT_SIZE) {
                    con_printf("Server address longer than %d characters ignored\n",
                               SERVER_TEXT_SIZE - 1);
                    break;
                }
                set_server(arg + 3);
                term.settings_dirty = 1;
            }
            break;
        case 'u':
            // "-us" sets the broadcast address and port without marking the settings dirty, so on
            // its own it is not written back.
            if (length > 2 && lower(arg[2]) == 's') {
                set_server("255.255.255.255");
                term.server_port = 57188;
            }
            break;
        default: usage_exit();
        }
    }
}

void terminal_main(int argc, char** argv) {
    install_app_hooks();
    plat_install_signal_handlers();
    init_key_input();
    save_title();
    show_banner();
    read_settings();
    apply_options(argc, argv);
    show_startup_settings();
    if (term.settings_dirty) write_settings();
    // The first reading of the local time loads the time-zone data, which
    // takes memory from the heap: done now, so that a running session (the
    // file time of a download, Alt+D, Alt+T) never allocates.
    struct tm now;
    plat_local_time(&now);
    start_key_thread();
    if (plat_net_startup() != 0) {
        con_puts("Failed to load Winsock library!\n");
        plat_exit(1);
    }
    run_link();
}
