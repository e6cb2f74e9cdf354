/*
 * Turns the command line into an Options value. parse_options walks argv once: --help and
 * --no-echo stand alone, and every other name must be in the takes_value list and gets its value
 * either after '=' in the same argument or from the next argument. A branch per option then checks
 * that value with the small parsers and stores it. The result is -1 to go on, 0 after --help, or 2
 * after the reason and the usage have been printed; a repeated option overwrites a single value,
 * or adds another entry for the repeatable fault options.
 */
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "escape.h"

namespace {

// Printed to stdout for --help and to stderr after each bad option.
const char* const usage_text =
    "Usage: tavrel-sim [OPTIONS]\n"
    "Simulates a small networked controller reached over UDP: a line console\n"
    "that echoes what it receives, a block download receiver and fault injection.\n"
    "\n"
    "Options:\n"
    "  --addr A.B.C.D       address to bind (default 127.0.0.1)\n"
    "  --port N             UDP port to bind, 0 = any free port (default 0)\n"
    "  --save-dir DIR       where downloaded files are saved (default .)\n"
    "  --record FILE        append '<length> <hex bytes>' per received datagram\n"
    "  --record-sent FILE   the same per datagram sent to the terminal, except\n"
    "                       the answers to download packets (floods not included)\n"
    "  --hold-console MS    while a download runs, console input and the stdin\n"
    "                       commands' datagrams wait until it has ended (instead\n"
    "                       of ending it); an information packet outside a\n"
    "                       download starts one; a download that gets no packet\n"
    "                       for MS milliseconds ends\n"
    "  --p23-port N         destination port of the p23 commands (default 23)\n"
    "  --no-echo            do not echo console input (answers are still sent)\n"
    "  --ready-text TEXT    the one datagram that answers a load command (TEXT\n"
    "                       takes the escapes below; default\n"
    "                       \\r\\nReady to receive a file!\\r\\n)\n"
    "  --ready-delay MS     send that answer MS milliseconds late (a controller\n"
    "                       that erases its flash first)\n"
    "  --lose-loads N       the first N load commands get no answer (a\n"
    "                       controller not up yet)\n"
    "  --loaded-text TEXT   the datagram after a file's last ACK (TEXT takes the\n"
    "                       escapes below; default \\r\\nLoaded NAME (N bytes)...)\n"
    "  --pace-usec U        flood: sleep U microseconds after each datagram\n"
    "  --ready-file FILE    once the port is bound, write one line to FILE: the\n"
    "                       port and the process id (for scripts that start and\n"
    "                       stop the simulator)\n"
    "  --help, -h           show this text\n"
    "\n"
    "Download faults (packet K: 0 = information packet, 1.. = data packets,\n"
    "counted per download; options marked * may be repeated):\n"
    "  --nak K:N            * NAK packet K its first N arrivals\n"
    "  --bad-reply K:HH     * answer packet K with the single byte 0xHH\n"
    "  --silent K           never answer packet K or any later packet\n"
    "  --drop-rate P        drop each reply with probability P (0..1)\n"
    "  --seed S             seed of the fault random generator (default 1)\n"
    "  --dup-reply K        * send the reply to packet K twice\n"
    "  --delay-reply K:MS   * delay the reply to packet K by MS milliseconds\n"
    "  --empty-at K         * send an empty datagram instead of the reply to K\n"
    "  --garbage-at K       * answer packet K with 16 random non-ACK/NAK bytes\n"
    "  --nak-rate P         NAK each packet with probability P (0..1), never the\n"
    "                       same packet more than twice in a row\n"
    "  --delay-rate P:MS    delay each reply with probability P by 1..MS milliseconds\n"
    "\n"
    "Commands on standard input (one per line; TEXT takes the escapes\n"
    "\\r \\n \\t \\\\ \\0 \\xHH; datagrams go to the last peer, 'the terminal'):\n"
    "  drop                 send an empty datagram (the link is dropped)\n"
    "  send TEXT            send one datagram with TEXT\n"
    "  burst TEXT...        send several datagrams back to back, one per word\n"
    "                       (a blank inside one written \\x20; - alone sends an\n"
    "                       empty one), so that they arrive together\n"
    "  size N [HH]          send N bytes: pattern A..Z, or all the byte 0xHH\n"
    "  p23 TEXT             send TEXT to the terminal's port 23 (--p23-port)\n"
    "  p23drop              send an empty datagram to that port\n"
    "  p23size N            send N pattern bytes to that port\n"
    "  flood N MIN MAX SEED [FILE [LENGTHS_FILE]]\n"
    "                       send N datagrams of random length MIN..MAX with\n"
    "                       random bytes; FILE receives all the bytes sent,\n"
    "                       LENGTHS_FILE each datagram's length, one a line\n"
    "  reply-to A.B.C.D PORT TEXT\n"
    "                       send TEXT to the given address and port\n"
    "  help                 list these commands\n"
    "  quit                 exit\n"
    "\n"
    "Example: tavrel-sim --port 5000 --save-dir /tmp/ctl\n"
    "then point the terminal at 127.0.0.1 port 5000.\n";

// Accepts only a whole decimal number in min..max: "12" passes, while "12x", "" and a value out of
// range fail. out is left untouched on failure.
bool parse_long(const std::string& s, long min, long max, long& out) {
    if (s.empty()) return false;
    // strtol reports overflow only through errno, so errno is cleared first.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // end must reach the terminator, so any trailing text rejects the value.
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    out = v;
    return true;
}

// K:N split at the first colon, with K in 0..1000000000 and N in 0..max_second; "3:2" gives k 3
// and second 2, while "3" and "3:" fail.
bool parse_pair(const std::string& s, long max_second, long& k, long& second) {
    auto colon = s.find(':');
    if (colon == std::string::npos) return false;
    return parse_long(s.substr(0, colon), 0, 1000000000L, k) &&
           parse_long(s.substr(colon + 1), 0, max_second, second);
}

// K:HH with one or two hex digits after the colon; "5:1b" gives k 5 and byte 0x1b.
bool parse_hex_pair(const std::string& s, long& k, uint8_t& byte) {
    auto colon = s.find(':');
    if (colon == std::string::npos) return false;
    std::string hex = s.substr(colon + 1);
    if (hex.empty() || hex.size() > 2) return false;
    char* end = nullptr;
    long v = std::strtol(hex.c_str(), &end, 16);
    if (*end != '\0') return false;
    // byte is written before K is checked, but the caller uses it only when the whole pair parsed.
    byte = static_cast<uint8_t>(v);
    return parse_long(s.substr(0, colon), 0, 1000000000L, k);
}

// A probability 0..1.
bool parse_rate(const std::string& s, double& out) {
    // Without this check strtod on "" would leave end at the terminator and the empty value would
    // pass.
    if (s.empty()) return false;
    char* end = nullptr;
    // strtod takes forms such as "0.5" or "1e-1"; "nan" fails because every comparison with it is
    // false.
    out = std::strtod(s.c_str(), &end);
    return *end == '\0' && out >= 0.0 && out <= 1.0;
}

// P:MS, a probability and milliseconds.
bool parse_rate_ms(const std::string& s, double& rate, long& ms) {
    auto colon = s.find(':');
    if (colon == std::string::npos) return false;
    // "0.1:50" gives rate 0.1 and ms 50; ms must be 1..3600000, so a maximum delay of 0 is
    // rejected.
    return parse_rate(s.substr(0, colon), rate) && parse_long(s.substr(colon + 1), 1, 3600000L, ms);
}

// The names of the options that take a value; a name missing here is reported as unknown before
// its branch below is ever reached.
bool takes_value(const std::string& opt) {
    static const char* const names[] = {
        "--addr",       "--port",        "--save-dir",    "--record",       "--p23-port",
        "--pace-usec",  "--nak",         "--bad-reply",   "--silent",       "--drop-rate",
        "--seed",       "--dup-reply",   "--delay-reply", "--empty-at",     "--garbage-at",
        "--nak-rate",   "--delay-rate",  "--record-sent", "--hold-console", "--ready-file",
        "--ready-text", "--ready-delay", "--lose-loads",  "--loaded-text"};
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* name) { return opt == name; });
}

// Reports a bad command line: the reason, a blank line and the usage on stderr, then 2 as the exit
// code that parse_options returns to main.
int bad(const std::string& what) {
    std::fprintf(stderr, "tavrel-sim: %s\n\n", what.c_str());
    print_usage(stderr);
    return 2;
}

} // namespace

void print_usage(FILE* out) {
    std::fputs(usage_text, out);
}

int parse_options(int argc, char** argv, Options& out) {
    FaultOptions& f = out.faults;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        // --help stops parsing at once with 0, so any arguments after it are not checked.
        if (opt == "--help" || opt == "-h") {
            print_usage(stdout);
            return 0;
        }
        // --no-echo is matched before the split at '=', so "--no-echo=1" is reported as the
        // unknown option --no-echo.
        if (opt == "--no-echo") {
            out.no_echo = true;
            continue;
        }
        std::string value;
        auto eq = opt.find('=');
        // Only an argument starting with "--" can carry its value after '='; "--port=5000" becomes
        // "--port" and "5000", and because the split is at the first '=' the value may contain
        // more of them.
        bool inline_value = opt.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inline_value) {
            value = opt.substr(eq + 1);
            opt = opt.substr(0, eq);
        }
        // A bare word, a single-dash name other than -h and a name that takes no value all end
        // here.
        if (!takes_value(opt)) return bad("unknown option " + opt);
        if (!inline_value) {
            // A value-taking name as the last argument has no value to take.
            if (i + 1 == argc) return bad("missing value for " + opt);
            // The next argument is taken as the value even when it starts with "--": "--addr
            // --port" sets addr to "--port".
            value = argv[++i];
        }
        long n = 0, m = 0;
        uint8_t byte = 0;
        bool ok = true;
        // The address is stored unchecked here; open_udp rejects one that is not a valid IPv4
        // address when it binds.
        if (opt == "--addr") {
            out.addr = value;
        } else if (opt == "--port") {
            ok = parse_long(value, 0, 65535, n);
            out.port = static_cast<int>(n);
        } else if (opt == "--save-dir") {
            out.save_dir = value;
            ok = !value.empty();
        } else if (opt == "--record") {
            out.record = value;
            ok = !value.empty();
        } else if (opt == "--p23-port") {
            // --p23-port excludes 0, while --port allows it because 0 there binds any free port.
            ok = parse_long(value, 1, 65535, n);
            out.p23_port = static_cast<int>(n);
        } else if (opt == "--pace-usec") {
            // 0 is allowed and in a flood means no sleep at all; only a negative value, which this
            // option cannot set, selects pacing by the queues.
            ok = parse_long(value, 0, 10000000L, out.pace_us);
        } else if (opt == "--nak") {
            ok = parse_pair(value, 1000000L, n, m);
            // A repeated --nak for the same K replaces the earlier count.
            if (ok) f.nak[n] = m;
        } else if (opt == "--bad-reply") {
            ok = parse_hex_pair(value, n, byte);
            if (ok) f.bad_reply[n] = byte;
        } else if (opt == "--silent") {
            // The first packet that gets no answer; Faults::silent treats a negative value as off,
            // and this option cannot set one.
            ok = parse_long(value, 0, 1000000000L, f.silent_from);
        } else if (opt == "--drop-rate") {
            char* end = nullptr;
            f.drop_rate = std::strtod(value.c_str(), &end);
            // The same checks as parse_rate, written out here for drop_rate.
            ok = !value.empty() && *end == '\0' && f.drop_rate >= 0.0 && f.drop_rate <= 1.0;
        } else if (opt == "--seed") {
            char* end = nullptr;
            errno = 0;
            // Base 0 lets the seed be written in decimal, in hex with 0x or in octal with a
            // leading 0; errno catches a seed beyond the range of unsigned long long.
            f.seed = std::strtoull(value.c_str(), &end, 0);
            ok = !value.empty() && *end == '\0' && errno == 0;
        } else if (opt == "--dup-reply") {
            ok = parse_long(value, 0, 1000000000L, n);
            if (ok) f.dup_reply.insert(n);
        } else if (opt == "--delay-reply") {
            ok = parse_pair(value, 3600000L, n, m);
            if (ok) f.delay_ms[n] = m;
        } else if (opt == "--empty-at") {
            ok = parse_long(value, 0, 1000000000L, n);
            if (ok) f.empty_at.insert(n);
        } else if (opt == "--record-sent") {
            out.record_sent = value;
            ok = !value.empty();
        } else if (opt == "--ready-file") {
            out.ready_file = value;
            ok = !value.empty();
        } else if (opt == "--ready-text") {
            // The emptiness check is on the unescaped bytes, so "\0" is accepted as one zero byte.
            out.ready_text = unescape(value);
            ok = !out.ready_text.empty();
        } else if (opt == "--ready-delay") {
            ok = parse_long(value, 0, 3600000L, out.ready_delay_ms);
        } else if (opt == "--lose-loads") {
            ok = parse_long(value, 0, 1000000L, out.lose_loads);
        } else if (opt == "--loaded-text") {
            out.loaded_text = unescape(value);
            ok = !out.loaded_text.empty();
        } else if (opt == "--hold-console") {
            // The value is the idle time after which a held download ends, so it must be at least
            // 1 ms.
            ok = parse_long(value, 1, 3600000L, out.hold_console_ms);
        } else if (opt == "--nak-rate") {
            ok = parse_rate(value, f.nak_rate);
        } else if (opt == "--delay-rate") {
            // One option sets both the probability and the maximum delay, as in --delay-rate
            // 0.25:40.
            ok = parse_rate_ms(value, f.delay_rate, f.delay_rate_ms);
        } else if (opt == "--garbage-at") {
            ok = parse_long(value, 0, 1000000000L, n);
            if (ok) f.garbage_at.insert(n);
        } else {
            // Reached only by a name listed in takes_value that has no branch above; each listed
            // name has one, so the list and the branches must change together.
            return bad("unknown option " + opt);
        }
        // The message quotes the value as given, before any unescaping: "bad value '70000' for
        // --port".
        if (!ok) return bad(std::string("bad value '").append(value).append("' for ").append(opt));
    }
    // -1 tells main that parsing succeeded and it should go on; main returns any other code at
    // once.
    return -1;
}
