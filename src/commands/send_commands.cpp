#include "commands/send_commands.h"

#include <cstring>

#include "commands/command_records.h"
#include "commands/tokenizer.h"
#include "core/console.h"
#include "core/link.h"
#include "core/unattended.h"

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

CommandStatus send_data_command(CommandRecords& records, const Tokens& line, bool carriage_return) {
    for (int i = 1; i < line.count; ++i) {
        send_to_link(records.link, records.run_state, line[i], std::strlen(line[i]));
        if (i + 1 < line.count) send_to_link(records.link, records.run_state, " ", 1);
    }
    if (carriage_return) send_to_link(records.link, records.run_state, "\r", 1);
    return {};
}

int collect_hex_bytes(const char* const* args, int count, unsigned char* bytes, size_t capacity) {
    size_t length = 0;
    for (int i = 0; i < count; ++i) {
        const char* arg = args[i];
        if (arg[0] == '"') {
            // A quoted text: every character after the opening quote.
            size_t n = std::strlen(arg + 1);
            if (n > capacity - length) return -1;
            std::memcpy(bytes + length, arg + 1, n);
            length += n;
            continue;
        }
        // Hex digits paired from the left; an odd last digit is a byte of its
        // own. Each argument pairs on its own; the rest after the digits is
        // ignored.
        const char* p = arg;
        while (hex_value(p[0]) >= 0) {
            if (length == capacity) return -1;
            int high = hex_value(p[0]);
            int low = hex_value(p[1]);
            if (low < 0) {
                bytes[length++] = static_cast<unsigned char>(high);
                break;
            }
            bytes[length++] = static_cast<unsigned char>(high << 4 | low);
            p += 2;
        }
    }
    return static_cast<int>(length);
}

// Bytes that would not fit the send buffer refuse the whole command: a cut
// command would reach the controller as something other than what was meant.
CommandStatus send_hex_command(CommandRecords& records, const Tokens& line) {
    unsigned char bytes[SENDHEX_CAPACITY];
    int count = line.count > 1 ? line.count - 1 : 0;
    int length = collect_hex_bytes(line.words + 1, count, bytes, sizeof bytes);
    if (length < 0) {
        con_printf("[CMD Error: sendhex over %d bytes.]\n", SENDHEX_CAPACITY);
        return command_failed(EXIT_COMMAND_ERROR);
    }
    if (length > 0)
        send_to_link(records.link, records.run_state, bytes, static_cast<size_t>(length));
    return {};
}
