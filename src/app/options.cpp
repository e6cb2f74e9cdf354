#include "app/options.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/session.h"
#include "core/console.h"
#include "core/help_text.h"
#include "core/text.h"
#include "core/unattended.h"
#include "platform/platform.h"
#include "settings/settings_state.h"

namespace {

constexpr int32_t PORT_MAX = 65535;

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "tavrel: " and the parts, one line on standard error.
void err_line(const char* first, const char* second, const char* third = "",
              const char* fourth = "") {
    char line[512];
    line[0] = 0;
    for (const char* part : {"tavrel: ", first, second, third, fourth, "\n"})
        std::strncat(line, part, sizeof line - std::strlen(line) - 1);
    plat_err_write(line);
}

void print_usage() {
    con_text("usage: client [-p:x] [-s:IP]\n\n");
    con_text("       /p:x      Remote port to send to\n");
    con_text("       /s:IP     Server");
    con_text(plat_right_single_quote());
    con_text("s IP address or host name\n");
}

// An argument that no option took: the usage text, then on standard error
// the argument and where to look. Nothing is written to the settings file.
[[noreturn]] void refuse_argument(const char* arg) {
    print_usage();
    err_line("argument not understood: ", arg);
    plat_err_write("tavrel --help lists every option.\n");
    plat_exit(1);
}

[[noreturn]] void refuse_value(const char* message, const char* arg, const char* value = nullptr) {
    if (value)
        err_line(message, arg, " ", value);
    else
        err_line(message, arg);
    plat_err_write("tavrel --help lists every option.\n");
    plat_exit(1);
}

// The help text names the manual as "man tavrel"; each mention becomes this
// system's way to it.
[[noreturn]] void print_help() {
    const char* const mention = "man tavrel";
    const char* text = HELP_OPTIONS;
    for (const char* at; (at = std::strstr(text, mention)) != nullptr;
         text = at + std::strlen(mention)) {
        con_write(text, static_cast<size_t>(at - text));
        con_text(plat_manual_name());
    }
    con_text(text);
    plat_exit(0);
}

[[noreturn]] void print_version() {
    con_text("tavrel " TAVREL_VERSION "\n");
    plat_exit(0);
}

void colors_off() {
    plat_out_set_colors(false);
}

struct LongOption {
    const char* name;
    void (*early)(); // acted on before anything is shown
};

const LongOption long_options[] = {
    {"--help", print_help},
    {"--version", print_version},
    {"--no-color", colors_off},
};

const LongOption* find_long_option(const char* arg) {
    for (const LongOption& option : long_options)
        if (std::strcmp(arg, option.name) == 0) return &option;
    return nullptr;
}

// The options whose value is a file name.
const char* const FILE_VALUE_OPTIONS[] = {"--run", "--log", "--report"};

bool takes_file_value(const char* arg) {
    return std::ranges::any_of(FILE_VALUE_OPTIONS,
                               [arg](const char* option) { return std::strcmp(arg, option) == 0; });
}

// Whether a text led by '/' is exactly one of this program's options in
// that form: /l, /us, /p or /s alone or with ':' or '=' and a value, /p with
// digits. A path with a directory in it (a second '/') is none: /tmp/x.log
// and //p:5000 are file names.
bool slash_option(const char* text) {
    const char* rest = text + 1;
    if (std::strchr(rest, '/') != nullptr) return false;
    char letter = lower(rest[0]);
    const char* after = rest[0] ? rest + 1 : rest;
    switch (letter) {
    case 'l': return after[0] == 0;
    case 'u': return lower(after[0]) == 's' && after[1] == 0;
    case 'p':
        if (after[0] >= '0' && after[0] <= '9')
            return std::strspn(after, "0123456789") == std::strlen(after);
        [[fallthrough]];
    case 's': return after[0] == 0 || after[0] == ':' || after[0] == '=';
    default: return false;
    }
}

// The value of an option that takes a file name: the next argument, which
// must be there and be no option in either form ("--log -s:10.0.0.1",
// "--log /p:5000" would take the next option for a file name and drop it).
// A file whose name is led by '-' is given as ./-name, one at the top of the
// file system that reads as an option as //name.
void check_file_value(int argc, char** argv, int i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr || value[0] == 0 || value[0] == '-')
        refuse_value("a file name must follow ", arg);
    if (value[0] == '/' && slash_option(value)) {
        err_line("a file name must follow ", arg, ", not the option ", value);
        plat_err_write("tavrel --help lists every option.\n");
        plat_exit(1);
    }
}

void set_server(SettingsState& settings_state, const char* value) {
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    copy_text(settings_state.values.server_text, sizeof settings_state.values.server_text, value);
}

void set_port(SettingsState& settings_state, int32_t port) {
    std::lock_guard<std::mutex> guard(settings_state.text_lock);
    settings_state.values.server_port = port;
}

// A port is digits alone (leading blanks allowed), from 1 to 65535.
bool read_port(const char* text, int32_t* port) {
    while (*text == ' ' || *text == '\t') ++text;
    int32_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > PORT_MAX) return false;
    }
    if (p == text || *p != 0 || value < 1) return false;
    *port = value;
    return true;
}

// The value of -p or -s: after the letter, a ':', '=' or blank is skipped;
// any other character starts the value. The letter alone takes the next
// argument as its value (an argument led by '-' or '/' is no value). Returns
// nullptr when the argument has no value; *i moves past a value taken.
const char* option_value(int argc, char** argv, int* i) {
    const char* arg = argv[*i];
    if (arg[2] == 0) {
        if (*i + 1 >= argc) refuse_value("a value must follow ", arg);
        const char* next = argv[*i + 1];
        if (next[0] == '-' || next[0] == '/') refuse_value("a value must follow ", arg);
        ++*i;
        return next[0] ? next : nullptr;
    }
    const char* value = arg + 2;
    if (*value == ':' || *value == '=' || *value == ' ' || *value == '\t') ++value;
    return *value ? value : nullptr;
}

void port_option(SettingsState& settings_state, int argc, char** argv, int* i) {
    const char* arg = argv[*i];
    const char* value = option_value(argc, argv, i);
    if (!value) return;
    int32_t port = 0;
    if (!read_port(value, &port)) {
        bool separate = arg[2] == 0; // "-p PORT": both arguments are named
        refuse_value("the port must be a number from 1 to 65535: ", arg,
                     separate ? value : nullptr);
    }
    set_port(settings_state, port);
    settings_state.settings_dirty = true;
}

void server_option(SettingsState& settings_state, int argc, char** argv, int* i) {
    const char* value = option_value(argc, argv, i);
    if (!value) return;
    if (std::strlen(value) >= static_cast<size_t>(SERVER_TEXT_SIZE)) {
        con_printf("Server address longer than %d characters ignored\n", SERVER_TEXT_SIZE - 1);
        return;
    }
    set_server(settings_state, value);
    settings_state.settings_dirty = true;
}

} // namespace

void take_early_options(int argc, char** argv) {
    const char* no_color = plat_getenv("NO_COLOR");
    if (no_color && no_color[0]) colors_off();
    for (int i = 1; i < argc; ++i) {
        const LongOption* option = find_long_option(argv[i]);
        if (option) option->early();
    }
}

void apply_options(Session& session, int argc, char** argv) {
    SettingsState& settings_state = session.settings_state;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (takes_file_value(arg)) check_file_value(argc, argv, i);
        if (take_unattended_option(session.run_state.options, argc, argv, &i))
            continue; // --run, --linger, --log, --report, --keep-going, --search
        if (arg[0] == '-' && arg[1] == '-') {
            if (!find_long_option(arg)) refuse_argument(arg);
            continue; // acted on by take_early_options
        }
        if (arg[0] != '-' && arg[0] != '/') refuse_argument(arg);
        switch (lower(arg[1])) {
        case 'l':
            session.modes.broadcast_mode = true;
            session.modes.line_mode = true;
            break;
        case 'p': port_option(settings_state, argc, argv, &i); break;
        case 's': server_option(settings_state, argc, argv, &i); break;
        case 'u':
            if (arg[2] != 0 && lower(arg[2]) == 's') {
                set_server(settings_state, "255.255.255.255");
                set_port(settings_state, 57188);
            }
            break;
        default: refuse_argument(arg);
        }
    }
}
