// Fuzzes the received-data handlers with arbitrary datagrams, in every
// state of the download requests. The first '!' of a datagram that arrives
// while the head request is armed runs the whole download against the fake,
// as the service loop does: the controller's replies come from the input
// (none left is a time-out, answered at once by the fake).
//
// The controller's data goes through the service loop's batch: split into
// datagrams of DATAGRAM_PIECE bytes, taken together as one receive, so that
// shown together they must read as the one datagram would.
//
// Input: byte 0 the state, byte 1 the reply count and the run flags, then
// the replies (a length byte and that many bytes each), then the datagram
// (the datagrams, for the link).
//   byte 0: bits 0-1 the head request (0 none, 1 hot key, 2 load command,
//           3 series), bit 2 a second request behind it, bit 3 an
//           auto-download list, bit 4 the program file exists, bits 5-6 the
//           socket (0, 1 link, 2 port 23, 3 reply), bit 7 logging on
//   byte 1: bits 0-3 replies, bit 4 F8 (the name after), bit 5 F10 ("runr"
//           after), bit 6 run parameters, bit 7 no program name
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/serve_request.h"
#include "app/session_views.h"
#include "core/download_requests.h"
#include "core/link.h"
#include "core/log_file.h"
#include "core/receive.h"
#include "core/text.h"
#include "download/crc16.h"
#include "download/packet.h"
#include "fuzz_support.h"
#include "settings/settings_controller.h"
#include "settings/settings_state.h"
#include "visible_model.h"

namespace {

using fuzz::check;

const char* const PROGRAM = "prog.bin";
constexpr size_t DATAGRAM_PIECE = RX_CAPACITY / RX_BATCH; // a whole datagram fits
const char* const LOG = "received.log";

std::string read_all(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string erasing(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        out += c;
        if (c == '\b') out += " \b";
    }
    return out;
}

// What strangers send: every control shown as text (visible_model.h).
std::string controls_as_text(const std::string& bytes) {
    return fuzz::visible_model(bytes, true);
}

std::string without_nul(const std::string& bytes) {
    std::string out;
    for (char c : bytes)
        if (c) out += c;
    return out;
}

unsigned u16_at(const std::string& p, size_t at) {
    return static_cast<unsigned char>(p[at]) | static_cast<unsigned char>(p[at + 1]) << 8;
}

// Every packet is a whole, CRC-correct packet: information and data packets
// carry the CRC of bytes 0..257, the "no file" packet that of all 260 bytes
// taken with the CRC bytes zeroed.
void check_packet(const std::string& p) {
    unsigned count = u16_at(p, 0);
    check(count <= 256, "a packet counts more than 256 bytes");
    std::string covered = count == 0 ? p.substr(0, 258) + std::string(2, '\0') : p.substr(0, 258);
    uint16_t c = crc16(reinterpret_cast<const uint8_t*>(covered.data()), covered.size());
    check(static_cast<unsigned char>(p[258]) == c >> 8 &&
              static_cast<unsigned char>(p[259]) == (c & 0xFF),
          "a packet with a wrong CRC");
}

void set_up_files(bool program_exists) {
    std::string content(600, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    if (program_exists)
        fuzz::write_file(PROGRAM, content.data(), content.size());
    else
        std::remove(PROGRAM);
}

// What the service loop calls up to, as the terminal does: the controller
// the settings name, the transfer and what follows it, counted.
struct CountingHost final : LinkHost {
    explicit CountingHost(Session& served_session) : session(served_session) {}
    ControllerAddress controller_address() override {
        return named_controller(session.settings_state);
    }
    void serve_request(const DownloadRequest& request) override {
        ++served;
        TransferRecords transfer = transfer_records(session);
        serve_download_request(transfer, session.download_requests, session.settings_state,
                               request);
    }
    Session& session;
    int served = 0;
};

// The datagrams as one receive puts them in the link's batch, then handled
// as the service loop handles them.
void take_as_batch(Session& session, LinkHost& host, const std::string& data) {
    Link& link = session.link;
    int count = 0;
    for (size_t at = 0; at < data.size() && count < RX_BATCH; at += DATAGRAM_PIECE, ++count) {
        size_t n = std::min(DATAGRAM_PIECE, data.size() - at);
        std::memcpy(link.batch_buffer + static_cast<size_t>(count) * RX_CAPACITY, data.data() + at,
                    n);
        link.batch[count] = PlatDatagram{static_cast<int>(n), 0};
    }
    LinkRecords loop = link_records(session);
    handle_link_batch(loop, host, count);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::ScratchDir::make("receive");
    fuzz::ScratchDir::Inside scratch;
    fuzz::write_file("a.bin", "0123456789", 10);
    fuzz::write_file("empty.bin", "", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchDir::Inside scratch;
    if (size < 2) return 0;
    fuzz::fresh_process();
    Session session;
    SettingsState& settings_state = session.settings_state;
    uint8_t state = data[0], run = data[1];
    size_t at = 2;
    for (int r = 0; r < (run & 0x0F) && at < size; ++r) {
        size_t n = data[at++];
        if (n > size - at) n = size - at;
        fake::push_reply(std::string(reinterpret_cast<const char*>(data + at), n));
        at += n;
    }
    std::string datagram(reinterpret_cast<const char*>(data + at), size - at);
    if (datagram.empty()) return 0; // the service loop hands on 1 byte or more
    if (datagram.size() > RX_CAPACITY) datagram.resize(RX_CAPACITY);

    int head = state & 3;
    bool program_exists = (state >> 4) & 1;
    set_up_files(program_exists);
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        if (state & 0x08) {
            const char* files[] = {"a.bin", "missing.bin", "D:\\dir\\empty.bin", PROGRAM};
            for (int i = 0; i < 4; ++i)
                copy_text(settings_state.values.auto_files[i], LIST_ENTRY_SIZE, files[i]);
        }
        if (!(run & 0x80)) copy_text(settings_state.values.run_program, FILE_NAME_SIZE, PROGRAM);
        if (run & 0x40) {
            copy_text(settings_state.values.run_params[0], LIST_ENTRY_SIZE, "5");
            copy_text(settings_state.values.run_params[1], LIST_ENTRY_SIZE, "abc");
        }
    }
    if (head != 0) {
        DownloadRequest request;
        request.kind = head == 1   ? RequestKind::hot_key
                       : head == 2 ? RequestKind::load
                                   : RequestKind::series;
        request.after = (run >> 5) & 1   ? AfterTransfer::send_runr
                        : (run >> 4) & 1 ? AfterTransfer::send_name
                                         : AfterTransfer::nothing;
        copy_text(request.name, FILE_NAME_SIZE, program_exists ? PROGRAM : "missing.bin");
        copy_text(request.command, REQUEST_COMMAND_SIZE, "LOAD\r");
        ask_download(session.download_requests, session.run_state, session.modes, request);
    }
    if (state & 0x04) {
        DownloadRequest behind;
        copy_text(behind.command, REQUEST_COMMAND_SIZE, "LOADR\r");
        ask_download(session.download_requests, session.run_state, session.modes, behind);
    }
    send_due_command(session.download_requests, session.link, session.run_state,
                     session.modes); // the service loop sends the head's command
    fake::clear_sent();              // the commands that went out before the datagram
    fake::clear_output();            // and the lines the asking wrote ("[Waiting: ...]")
    CountingHost host(session);
    bool logging = state & 0x80;
    if (logging) {
        fuzz::write_file(LOG, "", 0);
        session.log_state.log_enabled = true;
        check(log_open(session.log_state, LOG) == 0, "cannot open the log");
    }

    int socket = (state >> 5) & 3;
    // The datagram came after the command went out.
    auto arrived = RequestClock::now() + std::chrono::milliseconds(1);
    bool awaited = session.download_requests.awaits(arrived);
    unsigned char bytes[RX_CAPACITY];
    std::memcpy(bytes, datagram.data(), datagram.size());
    int length = static_cast<int>(datagram.size());
    if (socket == 3)
        on_reply_datagram(bytes, length, 0x0302010Au); // 10.1.2.3
    else if (socket == 2)
        on_port23_data(session.log_state, session.run_state, bytes, length);
    else
        take_as_batch(session, host, datagram);

    std::string out = fake::output();
    if (logging) {
        log_close(session.log_state);
        check(read_all(LOG) == (socket == 3 ? std::string() : datagram),
              "the log differs from the data");
    }
    auto sent = fake::sent();
    bool triggered = socket < 2 && awaited && datagram.find('!') != std::string::npos;
    if (socket == 3) {
        std::string text = datagram.substr(0, datagram.find('\0'));
        check(out == "{0A}\nReceive From:10.1.2.3\n{02}" + controls_as_text(text) + "{07}",
              "reply datagram shown wrongly");
    } else if (socket == 2) {
        check(out == "{06}" + erasing(controls_as_text(datagram)) + "{07}",
              "port-23 data shown wrongly");
    } else if (!awaited) {
        check(out == "{03}" + erasing(datagram) + "{07}", "link data shown wrongly");
    } else if (!triggered) {
        check(out == without_nul(datagram), "awaited link data shown wrongly", out);
    } else {
        std::string before = without_nul(datagram.substr(0, datagram.find('!') + 1));
        check(out.compare(0, before.size(), before) == 0, "text before the trigger shown wrongly");
        // One datagram answers one request, however many '!' it holds.
        check(host.served == 1, "a trigger served no request, or more than one");
    }
    if (!triggered) check(sent.empty() && host.served == 0, "something sent without a trigger");
    // What follows a transfer asks for no more file: the service loop sends
    // the next command once the datagrams waiting have been received.
    send_due_command(session.download_requests, session.link, session.run_state, session.modes);
    size_t loads = 0;
    for (const std::string& d : sent) loads += d == "LOAD\r" || d == "LOADR\r";
    check(loads <= 1, "the controller was asked for two files at once");
    for (const std::string& d : sent) {
        if (d.size() == PACKET_SIZE) check_packet(d);
        check(d.size() == PACKET_SIZE || d.size() <= FILE_NAME_SIZE, "an odd datagram was sent");
    }
    return 0;
}
