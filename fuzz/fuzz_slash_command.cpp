// Fuzzes the tokenizer and the slash-command dispatcher with arbitrary
// command lines. The split is checked against a plain model of the
// tokenizer; what senddata, sendcmd and sendhex send (recorded by the fake)
// is checked against their arguments. Commands that wait are kept out: pause
// and run; the load commands give up at once (no start wait). The file a load
// command names is made before the command runs (and removed after), unless
// the name starts with 'n' or 'N': then it is missing, and nothing may be sent.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/session_views.h"
#include "commands/load_command.h"
#include "commands/send_commands.h"
#include "commands/slash_commands.h"
#include "commands/tokenizer.h"
#include "core/download_requests.h"
#include "core/text.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;
using Words = std::vector<std::string>;

bool is_delimiter(char c) {
    return c == ' ' || c == ',' || c == '\r' || c == '\t';
}

// The documented split; a line that does not fit the buffer, or holds more
// words than there are slots, gives no words.
Words model_split(const std::string& line) {
    Words words;
    std::string word;
    for (char c : line) {
        if (is_delimiter(c)) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    if (line.size() >= TOKEN_BUFFER_SIZE || words.size() > MAX_TOKENS) return {};
    return words;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes sendhex describes: a quoted text as it is after its quote, a run
// of hex digits paired from the left (an odd last digit a byte of its own).
std::string model_hex(const Words& args) {
    std::string bytes;
    for (const std::string& a : args) {
        if (a[0] == '"') {
            bytes += a.substr(1);
            continue;
        }
        size_t i = 0;
        while (i < a.size() && hex_digit(a[i]) >= 0) {
            if (i + 1 < a.size() && hex_digit(a[i + 1]) >= 0) {
                bytes += static_cast<char>(hex_digit(a[i]) << 4 | hex_digit(a[i + 1]));
                i += 2;
            } else {
                bytes += static_cast<char>(hex_digit(a[i]));
                break;
            }
        }
    }
    return bytes;
}

std::string joined(const Words& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
    return out;
}

bool is_word(const std::string& word, const char* name) {
    return equal_nocase(word.c_str(), name);
}

void check_send_data(const Words& args, bool carriage_return) {
    auto sent = fake::sent();
    size_t pieces = args.empty() ? 0 : 2 * args.size() - 1;
    check(sent.size() == pieces + (carriage_return ? 1 : 0), "senddata: wrong number of sends");
    std::string all;
    for (size_t i = 0; i < pieces; ++i) {
        // Every argument and every space is a send of its own.
        check(i % 2 == 0 ? sent[i] == args[i / 2] : sent[i] == " ", "senddata: a piece differs");
        all += sent[i];
    }
    check(all == joined(args), "senddata: the pieces do not join to the arguments");
    if (carriage_return) check(sent.back() == "\r", "sendcmd: no CR at the end");
}

void check_send_hex(const Words& args) {
    std::string bytes = model_hex(args);
    auto sent = fake::sent();
    if (bytes.size() > static_cast<size_t>(SENDHEX_CAPACITY)) {
        check(sent.empty(), "sendhex: more than the buffer holds was sent");
        check(fake::output().find("[CMD Error: sendhex over") != std::string::npos,
              "sendhex: no message for too many bytes");
    } else if (bytes.empty()) {
        check(sent.empty(), "sendhex: something sent for no bytes");
    } else {
        check(sent.size() == 1 && sent[0] == bytes, "sendhex: the bytes differ",
              sent.empty() ? "" : sent[0]);
    }
}

bool is_load(const std::string& word) {
    return is_word(word, "load") || is_word(word, "loadr") || is_word(word, "loadb") ||
           is_word(word, "upload");
}

enum class Named { made, missing, other };

// Makes the file a load command names, unless the name starts with 'n' or
// 'N' or cannot be a file here. `other`: something else has that name (the
// directory "." for one), which the load may or may not take.
Named make_named_file(const Words& words) {
    if (words.size() < 2) return Named::missing;
    const char* name = words[1].c_str();
    if (words[1][0] != 'n' && words[1][0] != 'N') {
        if (FILE* f = std::fopen(name, "wbx")) {
            std::fputs("program", f);
            std::fclose(f);
            return Named::made;
        }
    }
    return access(name, F_OK) == 0 ? Named::other : Named::missing;
}

void check_load(const Session& session, const Words& words, Named named) {
    auto sent = fake::sent();
    if (words.size() < 2) {
        check(sent.empty(), "load without a name sent something");
        return;
    }
    check(!session.download_requests.busy(), "a load left its request in the queue");
    if (named == Named::other) {
        check(sent.empty(), "load: sent from the key thread (the service loop sends)");
        return;
    }
    if (named == Named::missing || words[1].size() >= FILE_NAME_SIZE) {
        check(sent.empty(), "load: a missing file or an overlong name sent something", words[1]);
        return;
    }
    // The service loop sends a load's command; here no loop runs, so the
    // request is taken back after its bound and nothing goes out.
    check(sent.empty(), "load: sent from the key thread (the service loop sends)", words[1]);
    // Nobody serves it here: the request is taken back in words.
    check(fake::output().find("[CMD Error: no download request from the controller.]") !=
              std::string::npos,
          "load: its request was not taken back in words", words[1]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::ScratchDir::make("slash");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchDir::Inside scratch;
    fuzz::fresh_process();
    Session session;
    session.command_limits.load_request_wait_ms = 0;
    std::string line = fuzz::text_of(data, size);
    line = line.substr(0, line.find('\0'));

    Words expected = model_split(line);
    TokenLine split;
    bool refused = tokenize(split, line.c_str()).failed();
    int32_t count = split.count;
    check(count == static_cast<int32_t>(expected.size()) && (!refused || count == 0),
          "tokenize: wrong count", line);
    for (int i = 0; i < count; ++i)
        check(split.words[i] == expected[i], "tokenize: a word differs");
    if (count == 0) return 0;

    std::string word = expected[0].substr(1); // the slash, or whatever stands first
    if (is_word(word, "pause") || is_word(word, "run")) return 0;
    Words args(expected.begin() + 1, expected.end());
    Named named = is_load(word) ? make_named_file(expected) : Named::missing;
    fake::clear_output();
    CommandRecords records = command_records(session);
    run_slash_command(records, split.tokens());
    if (named == Named::made) std::remove(expected[1].c_str());

    if (is_word(word, "senddata"))
        check_send_data(args, false);
    else if (is_word(word, "sendcmd"))
        check_send_data(args, true);
    else if (is_word(word, "sendhex"))
        check_send_hex(args);
    else if (is_word(word, "load") || is_word(word, "loadr") || is_word(word, "loadb") ||
             is_word(word, "upload"))
        check_load(session, expected, named);
    else if (is_word(word, "quit"))
        check(session.modes.quit_requested, "quit did not ask to quit");
    else
        check(fake::sent().empty(), "a command that sends nothing sent something", word);
    return 0;
}
