/*
 * Acts as the controller's command console: feed collects incoming bytes into line_, echoes them,
 * and on each CR hands the line to handle_line. That answers date and time, starts a download on a
 * bare load command, or runs a saved file, looked up among Download's session names and then in
 * the save directory. Replies to one datagram are gathered in one string and sent together, ahead
 * of any ready text.
 */
#include "console.h"

#include "events.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr size_t max_line = 256;
constexpr const char* prompt = "> ";

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Parses "A<sep>B<sep>C" of decimal numbers.
bool three_numbers(const std::string& s, char sep, int& a, int& b, int& c) {
    char s1 = 0, s2 = 0;
    int used = 0;
    // %n stores how many characters were consumed, so a trailing extra fails: "7:5:9x" has 6
    // characters but only 5 are used; each %c must be the given separator.
    if (std::sscanf(s.c_str(), "%d%c%d%c%d%n", &a, &s1, &b, &s2, &c, &used) != 5) return false;
    return s1 == sep && s2 == sep && static_cast<size_t>(used) == s.size();
}

std::string answer_date(const std::string& args) {
    int month = 0, day = 0, year = 0;
    // Each field is checked only against a fixed range; the reply shows the value as
    // year-month-day.
    if (!three_numbers(args, '/', month, day, year) || month < 1 || month > 12 || day < 1 ||
        day > 31 || year < 1980 || year > 9999)
        return "Invalid date\r\n";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    event("date %s", buf);
    return std::string("Date set to ") + buf + "\r\n";
}

std::string answer_time(const std::string& args) {
    int h = 0, m = 0, s = 0;
    if (!three_numbers(args, ':', h, m, s) || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return "Invalid time\r\n";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    event("time %s", buf);
    return std::string("Time set to ") + buf + "\r\n";
}

std::string would_run(const std::string& name, const std::string& args) {
    return "run: would run " + name + (args.empty() ? "" : " " + args) + "\r\n";
}

// A sample program: a text file whose first line begins with `program_mark`.
// Running it sends its other lines as the program's output, each ended with
// CR LF, `$*` replaced by the run parameters; at most `max_program_lines`
// lines of at most `max_program_line` bytes are read.
constexpr const char* program_mark = "#!tavrel-sim";
constexpr size_t max_program_lines = 50;
constexpr size_t max_program_line = 200;

bool run_sample_program(const std::string& path, const std::string& name, const std::string& args,
                        std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Two extra bytes hold the newline and the terminating NUL, so a line of max_program_line
    // bytes plus LF is read whole.
    char buffer[max_program_line + 2];
    // Only the start of the first line is compared, so anything may follow the mark; a file that
    // cannot be opened or lacks it yields false with nothing added to out.
    bool is_program = std::fgets(buffer, sizeof buffer, f) &&
                      std::strncmp(buffer, program_mark, std::strlen(program_mark)) == 0;
    if (is_program) {
        out += "run: " + name + (args.empty() ? "" : " " + args) + "\r\n";
        size_t lines = 0;
        while (lines < max_program_lines && std::fgets(buffer, sizeof buffer, f)) {
            std::string line(buffer);
            // A line is complete only if fgets reached its newline; a CR LF line exactly at the
            // limit ends in CR, so the loop below consumes its LF.
            bool whole = !line.empty() && line.back() == '\n';
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (!whole) { // the rest of an over-long line is dropped
                int c;
                while ((c = std::fgetc(f)) != EOF && c != '\n') {
                }
            }
            for (size_t at; (at = line.find("$*")) != std::string::npos;) line.replace(at, 2, args);
            out += line + "\r\n";
            ++lines;
        }
        out += "run: " + name + " ended\r\n";
        event("program %s %zu lines", name.c_str(), lines);
    }
    std::fclose(f);
    return is_program;
}

} // namespace

void Console::feed(const uint8_t* bytes, size_t length) {
    const bool echo = !opt_.no_echo;
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = bytes[i];
        // BS and DEL both erase, echoed as one BS only when there was a character to remove.
        if (c == 0x08 || c == 0x7F) {
            if (!line_.empty()) {
                line_.pop_back();
                if (echo) out += '\b';
            }
        } else if (c == '\r') {
            if (echo) out += "\r\n";
            std::string line = line_;
            line_.clear();
            if (handle_line(line, out)) {
                // The rest of this datagram belongs to no one: the sender
                // waits for the ready text before it sends packets.
                if (!out.empty()) host_.send_to_terminal(out);
                if (opt_.ready_delay_ms > 0)
                    host_.send_to_terminal_later(opt_.ready_text, opt_.ready_delay_ms);
                else
                    host_.send_to_terminal(opt_.ready_text);
                return;
            }
            // A fresh prompt follows every line that starts no download, empty ones included.
            out += prompt;
        } else if (c >= 0x20) {
            if (line_.size() < max_line) {
                line_ += static_cast<char>(c);
                if (echo) out += static_cast<char>(c);
            }
        }
    }
    if (!out.empty()) host_.send_to_terminal(out);
}

bool Console::handle_line(const std::string& raw, std::string& out) {
    std::string line = trim(raw);
    if (line.empty()) return false;
    event("line %s", line.c_str());
    size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    std::string args = space == std::string::npos ? "" : trim(line.substr(space));
    std::string cmd = lower(word);

    if (cmd == "date") {
        out += answer_date(args);
    } else if (cmd == "time") {
        out += answer_time(args);
    } else if (args.empty() &&
               (cmd == "load" || cmd == "loadr" || cmd == "loadb" || cmd == "upload")) {
        // The first lose_loads load commands get no reply beyond the echo and a new prompt.
        if (loads_lost_ < opt_.lose_loads) { // a controller that is not up yet
            ++loads_lost_;
            event("fault lost %s", line.c_str());
            return false;
        }
        // Returning true makes feed drop the rest of the datagram; a load word followed by
        // arguments is no load and falls through to the saved-file lookup.
        event("load %s", line.c_str());
        host_.begin_download();
        return true;
    } else if (cmd == "run") {
        event("run %s", line.c_str());
        out += "run: acknowledged\r\n";
    } else if (cmd == "runr") {
        event("run %s", line.c_str());
        // runr reuses the most recent name Download saved, with this line's arguments.
        const std::string& last = download_.last_saved();
        if (last.empty())
            out += "run: no file loaded\r\n";
        else
            run_file(last, args, out);
    } else if (std::string name; is_saved_file(word, name)) {
        // Any other first word naming a saved file runs it; name receives the file's own spelling,
        // which builds the path.
        event("run %s", line.c_str());
        run_file(name, args, out);
    } else {
        out += "?\r\n";
    }
    return false;
}

// Runs a saved file: a sample program shows its output, any other file is
// only named.
void Console::run_file(const std::string& name, const std::string& args, std::string& out) const {
    // Without the program mark, or when the file cannot be opened, the reply only names what would
    // run.
    if (!run_sample_program(opt_.save_dir + "/" + name, name, args, out))
        out += would_run(name, args);
}

// A file saved by a download in this session, or one found in the save
// directory, whose name equals `word` ignoring case.
bool Console::is_saved_file(const std::string& word, std::string& name) const {
    std::string want = lower(word);
    const auto& saved = download_.saved_names();
    auto it = std::find_if(saved.begin(), saved.end(),
                           [&](const std::string& s) { return lower(s) == want; });
    if (it != saved.end()) {
        name = *it;
        return true;
    }
    std::error_code ec;
    // The error_code overloads end the scan with false instead of throwing when the save directory
    // is missing or unreadable; is_regular_file keeps directories from matching.
    std::filesystem::directory_iterator it_dir(opt_.save_dir, ec), end;
    for (; !ec && it_dir != end; it_dir.increment(ec)) {
        std::string file = it_dir->path().filename().string();
        if (lower(file) == want && it_dir->is_regular_file(ec)) {
            name = file;
            return true;
        }
    }
    return false;
}
