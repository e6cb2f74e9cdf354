// Fuzzes the settings file's parser with arbitrary file contents, without
// any file: each input is parsed both ways (start-up and reload); the
// start-up reading is checked against a plain model of the file format;
// then the settings are formatted as the file's text and parsed back, and
// what was written must read back the same.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/text.h"
#include "fuzz_support.h"
#include "settings/settings_state.h"
#include "settings/settings_text.h"

namespace {

using fuzz::check;

std::string field(const char* text, size_t size) {
    check(strnlen(text, size) < size, "a text field lost its terminator");
    return std::string(text);
}

struct Settings {
    std::string server;
    int32_t port;
    std::string program;
    std::vector<std::string> params, files;
    int32_t w;
    bool operator==(const Settings&) const = default;
};

std::vector<std::string> list_of(const char (*list)[LIST_ENTRY_SIZE]) {
    std::vector<std::string> out;
    bool ended = false;
    for (int i = 0; i < LIST_ENTRIES; ++i) {
        std::string entry = field(list[i], LIST_ENTRY_SIZE);
        if (entry.empty()) ended = true;
        // Readings fill a list from its first entry and leave the rest empty.
        check(!ended || entry.empty(), "an entry behind the end of a list");
        if (!ended) out.push_back(entry);
    }
    return out;
}

Settings of(const SettingsValues& r) {
    return Settings{field(r.server_text, sizeof r.server_text),
                    r.server_port,
                    field(r.run_program, sizeof r.run_program),
                    list_of(r.run_params),
                    list_of(r.auto_files),
                    r.w_setting};
}

std::string describe(const Settings& s) {
    std::string out = "S[" + s.server + "] P" + std::to_string(s.port) + " F[" + s.program + "] A";
    for (auto& p : s.params) out += "[" + p + "]";
    out += " X";
    for (auto& f : s.files) out += "[" + f + "]";
    return out + " w" + std::to_string(s.w);
}

// Values far from anything a file holds, so that a reading that forgets a
// field shows.
SettingsValues poisoned() {
    SettingsValues r;
    copy_text(r.server_text, sizeof r.server_text, "poison.example");
    r.server_port = 4242;
    copy_text(r.run_program, sizeof r.run_program, "poison.bin");
    for (int i = 0; i < LIST_ENTRIES; ++i) {
        std::snprintf(r.run_params[i], LIST_ENTRY_SIZE, "pp%d", i);
        std::snprintf(r.auto_files[i], LIST_ENTRY_SIZE, "xx%d", i);
    }
    r.w_setting = 777;
    return r;
}

// The file's text for a record, as the settings file would hold it.
std::string written(const SettingsValues& r) {
    char text[SETTINGS_TEXT_SIZE];
    size_t length = format_settings(&r, text, sizeof text);
    check(length + 1 < sizeof text, "the settings text filled its whole buffer");
    return std::string(text, length);
}

SettingsValues parsed(const std::string& text, bool at_start, SettingsValues r) {
    parse_settings(text.data(), text.size(), at_start, &r);
    return r;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The file format as documented: white-space separated tokens; a token
// holding a NUL byte or longer than the longest field and its key is
// skipped; the first character is the key.
Settings model_start_reading(const std::string& file, Settings s) {
    s.params.clear();
    s.files.clear();
    size_t i = 0;
    while (i < file.size()) {
        while (i < file.size() && is_space(file[i])) ++i;
        size_t start = i;
        while (i < file.size() && !is_space(file[i])) ++i;
        if (i == start) break;
        std::string token = file.substr(start, i - start);
        if (token.find('\0') != std::string::npos || token.size() > SERVER_TEXT_SIZE) continue;
        std::string value = token.substr(1);
        bool digits = false;
        int32_t number = 0;
        switch (token[0] | 0x20) {
        case 'a':
        case 'x': {
            auto& list = (token[0] | 0x20) == 'a' ? s.params : s.files;
            if (list.size() < LIST_ENTRIES && !value.empty() && value.size() < LIST_ENTRY_SIZE)
                list.push_back(value);
            break;
        }
        case 'f':
            if (value.size() < FILE_NAME_SIZE) s.program = value;
            break;
        case 'p':
            number = parse_int(value.c_str(), &digits);
            if (digits) s.port = number;
            break;
        case 's':
            if (!value.empty() && value.size() < SERVER_TEXT_SIZE) s.server = value;
            break;
        case 'w':
            number = parse_int(value.c_str(), &digits);
            if (digits) s.w = number;
            break;
        default: break;
        }
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_process();
    std::string file = fuzz::text_of(data, size);

    SettingsState settings_state; // the settings a run starts with
    SettingsValues defaults;
    take_settings(settings_state, &defaults);
    // Fed in two pieces, split where the input says: a token may span them.
    SettingsValues start_record = defaults;
    SettingsParse parse;
    settings_parse_begin(&parse, &start_record, true);
    size_t split = size == 0 ? 0 : data[0] % (size + 1);
    settings_parse_bytes(&parse, file.data(), split);
    settings_parse_bytes(&parse, file.data() + split, size - split);
    settings_parse_end(&parse);
    Settings at_start = of(start_record);
    Settings expected = model_start_reading(file, of(defaults));
    check(at_start == expected, "start-up reading differs from the file format",
          describe(at_start) + "\nexpected " + describe(expected));

    SettingsValues reload_record = parsed(file, false, start_record);
    Settings reloaded = of(reload_record);
    check(reloaded.params == at_start.params && reloaded.files == at_start.files &&
              reloaded.program == at_start.program && reloaded.w == at_start.w,
          "a reload read the lists or the program differently", describe(reloaded));

    // What is written reads back the same, both ways.
    std::string text = written(reload_record);
    Settings back = of(parsed(text, false, poisoned()));
    back.w = reloaded.w; // a reload skips w
    check(back == reloaded, "written settings reload differently",
          describe(back) + "\nwritten " + describe(reloaded));
    back = of(parsed(text, true, poisoned()));
    if (reloaded.server.empty()) back.server = ""; // at start an empty S keeps the server
    check(back == reloaded, "written settings read differently at start",
          describe(back) + "\nwritten " + describe(reloaded));

    // Names as the editors take them (typed, blanks and all): writing them
    // never changes another setting read back. A value that cannot be one
    // token is not written: the reload keeps what it had, a list goes
    // without the entry.
    std::string typed = file.substr(0, file.find('\0'));
    SettingsValues r = reload_record;
    copy_text(r.run_program, sizeof r.run_program, typed.c_str());
    int files = list_length(r.auto_files);
    if (!typed.empty() && files < LIST_ENTRIES)
        copy_text(r.auto_files[files], LIST_ENTRY_SIZE, typed.c_str());
    copy_text(r.server_text, sizeof r.server_text, typed.size() > 7 ? typed.c_str() + 7 : "");
    Settings before = of(r);
    Settings poison = of(poisoned());
    back = of(parsed(written(r), false, poisoned()));
    Settings expected_back = before;
    auto storable_text = [](const std::string& v) {
        for (char c : v)
            if (is_space(c)) return false;
        return true;
    };
    if (!storable_text(before.program)) expected_back.program = poison.program;
    if (!storable_text(before.server)) expected_back.server = poison.server;
    expected_back.files.clear();
    for (auto& f : before.files)
        if (storable_text(f)) expected_back.files.push_back(f);
    expected_back.w = poison.w;
    check(back == expected_back, "typed names change other settings when read back",
          describe(back) + "\nexpected " + describe(expected_back));
    return 0;
}
