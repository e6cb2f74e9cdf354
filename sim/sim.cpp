#include "sim.h"

#include "crc.h"
#include "flood.h"
#include "net.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr char search_request[] = "VORTEQKR420,00\r";
constexpr size_t search_length = sizeof search_request - 1;
constexpr uint16_t search_reply_port = 54321;
constexpr long download_wait_ms = 20;

} // namespace

void Sim::to_terminal(std::string bytes, long delay_ms, bool answer) {
    if (!have_terminal) return;
    if (!answer) sent_recorder.record(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (peer_fd >= 0 && delay_ms <= 0 && outbox.empty())
        send_connected(peer_fd, bytes.data(), bytes.size());
    else
        outbox.send(fd, terminal, std::move(bytes), delay_ms);
}

void Sim::send_to_terminal_later(std::string bytes, long delay_ms) {
    later_.push_back(Later{Clock::now() + std::chrono::milliseconds(delay_ms), std::move(bytes)});
}

int Sim::send_due_later() {
    while (!later_.empty()) {
        auto now = Clock::now();
        if (later_.front().due > now)
            return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        later_.front().due - now)
                                        .count()) +
                   1;
        std::string bytes = std::move(later_.front().bytes);
        later_.pop_front();
        to_terminal(std::move(bytes));
    }
    return -1;
}

void Sim::begin_download() {
    download.begin();
    faults.begin_download();
}

void Sim::send_from_controller(const sockaddr_in& to, std::string bytes) {
    outbox.send(fd, to, std::move(bytes));
}

bool Sim::send_from_p23(const sockaddr_in& to, std::string bytes) {
    if (p23_fd < 0) {
        sockaddr_in p23_bound{};
        p23_fd = open_udp(opt.addr, 0, p23_bound);
        if (p23_fd < 0) return false;
    }
    outbox.send(p23_fd, to, std::move(bytes));
    return true;
}

void Sim::flood(const FloodRequest& request) {
    FloodLink link;
    link.fd = fd;
    link.to = terminal;
    link.outbox = &outbox;
    link.pace_us = opt.pace_us;
    run_flood(link, request);
}

void Sim::console_to_terminal(std::string bytes) {
    if (holding())
        held_.push_back(Held{false, std::move(bytes)});
    else
        to_terminal(std::move(bytes));
}

// With --hold-console, a controller that is always ready for a file: a
// well-formed information packet starts a download by itself, and so does
// the packet that says no file comes (acknowledged at once).
bool Sim::starts_download(const uint8_t* bytes, size_t length) const {
    if (opt.hold_console_ms < 0 || length != packet_size) return false;
    if (bytes[0] == 0 && bytes[1] == 0) return cannot_open_crc_ok(bytes);
    return bytes[0] == 29 && bytes[1] == 0 && sim_crc16(bytes, packet_size) == 0;
}

// Once the download has ended, what waited for it goes, in the order it
// came, until held console input starts another download.
void Sim::release_held() {
    if (releasing_) return;
    releasing_ = true;
    while (!download.active() && !held_.empty()) {
        Held next = std::move(held_.front());
        held_.pop_front();
        if (!next.input) {
            to_terminal(std::move(next.bytes));
            continue;
        }
        console.feed(reinterpret_cast<const uint8_t*>(next.bytes.data()), next.bytes.size());
        if (download.active()) last_packet_ = download_begun();
    }
    releasing_ = false;
}

// A load command began a download: its quiet time counts from when the
// answer goes out (--ready-delay holds it back).
Clock::time_point Sim::download_begun() const {
    return Clock::now() + std::chrono::milliseconds(opt.ready_delay_ms);
}

int Sim::end_quiet_download() {
    if (!holding()) return -1;
    auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_packet_);
    long left = opt.hold_console_ms - static_cast<long>(quiet.count());
    if (left > 0) return static_cast<int>(left);
    download.abort("no packet in time");
    close_peer_socket();
    release_held();
    return -1;
}

// Opened when a download begins, before its first answer goes out, so that
// the terminal's next packets already arrive on it.
//
// Not with --hold-console: datagrams that come while the socket is opened or
// closed would be taken in another order than they were sent, and what is
// held must be taken in the order it came.
void Sim::open_peer_socket() {
    if (peer_fd >= 0 || !have_terminal || opt.hold_console_ms >= 0) return;
    peer_fd = open_peer_udp(bound, terminal);
    if (peer_fd >= 0) os_set_receive_wait(peer_fd, download_wait_ms);
}

// What the terminal sent that still waits on the peer socket is taken in
// before the socket closes (from then on it arrives on the main socket).
void Sim::close_peer_socket() {
    if (peer_fd < 0) return;
    int s = peer_fd;
    peer_fd = -1;
    const sockaddr_in from = terminal;
    std::vector<uint8_t> buf(65536); // a receive being handled may hold the other buffer
    for (;;) {
        long n = os_receive(s, buf.data(), buf.size(), nullptr, false);
        if (n < 0 && os_net_failure() == NetFailure::refused) continue;
        if (n < 0) break;
        on_datagram(buf.data(), static_cast<size_t>(n), from);
    }
    os_close_socket(s);
}

void Sim::on_datagram(const uint8_t* bytes, size_t length, const sockaddr_in& from) {
    recorder.record(bytes, length);
    // A new peer: the old one's socket goes (what it still holds is handled
    // first, as the old peer's).
    while (peer_fd >= 0 && !same_endpoint(terminal, from)) close_peer_socket();
    if (!have_terminal || !same_endpoint(terminal, from)) {
        terminal = from;
        have_terminal = true;
        event("peer %s", to_string(from).c_str());
    }
    if (length == search_length && std::memcmp(bytes, search_request, length) == 0) {
        on_search(from);
        return;
    }
    if (!download.active() && starts_download(bytes, length)) {
        event("load %s packet", bytes[0] == 0 ? "no-file" : "information");
        begin_download();
    }
    if (download.active()) {
        if (length == packet_size) {
            last_packet_ = Clock::now();
            on_packet(bytes);
            release_held();
            return;
        }
        if (holding()) {
            held_.push_back(Held{true, std::string(reinterpret_cast<const char*>(bytes), length)});
            return;
        }
        download.abort("by console input");
    }
    console.feed(bytes, length);
    if (download.active()) last_packet_ = download_begun();
    if (!download.active()) close_peer_socket();
}

void Sim::on_search(const sockaddr_in& from) {
    event("search from %s", to_string(from).c_str());
    sockaddr_in me = bound;
    if (me.sin_addr.s_addr == htonl(INADDR_ANY)) local_address_towards(from, me.sin_addr);
    sockaddr_in to = from;
    to.sin_port = htons(search_reply_port);
    outbox.send(fd, to, "TAVREL-SIM " + to_string(me) + "\r\n");
}

void Sim::on_packet(const uint8_t* packet) {
    const long k = download.index();
    if (faults.silent(k)) {
        event("fault silent packet %ld", k);
        return;
    }
    PacketResult result;
    std::string replaced;
    auto replacement = Faults::Replacement::none;
    if (faults.force_nak(k)) {
        // A NAK, made from the character: GCC 12 at -O3 warns falsely
        // (-Wrestrict) when a one-character literal such as "\x15" is
        // assigned to a std::string (GCC bug 105329).
        result.reply = std::string(1, '\x15');
    } else if ((replacement = faults.replacement(k, replaced)) != Faults::Replacement::none) {
        result.reply = replaced;
    } else {
        result = download.handle(packet);
    }
    if (download.active())
        open_peer_socket();
    else
        close_peer_socket();
    if (!faults.shapes_replies())
        to_terminal(std::move(result.reply), 0, true);
    else
        for (auto& send : faults.deliver(k, result.reply))
            to_terminal(send.bytes, send.delay_ms, true);
    if (replacement == Faults::Replacement::empty) {
        download.abort("link dropped");
        close_peer_socket();
        return;
    }
    if (!opt.loaded_text.empty() && result.text_after.rfind("\r\nLoaded ", 0) == 0)
        result.text_after = opt.loaded_text;
    if (!result.text_after.empty()) to_terminal(result.text_after);
}

bool Sim::receive_one(int from_fd, bool wait) {
    static uint8_t buf[65536];
    sockaddr_in from{};
    long n;
    if (from_fd == peer_fd) { // only the terminal reaches this socket
        n = os_receive(from_fd, buf, sizeof buf, nullptr, wait);
        from = terminal;
    } else {
        n = os_receive(from_fd, buf, sizeof buf, &from, wait);
    }
    if (n < 0) return false;
    on_datagram(buf, static_cast<size_t>(n), from);
    return true;
}

void Sim::receive_all(int from_fd) {
    // Stops when handling a datagram closed the socket.
    for (int i = 0; i < 1000 && from_fd >= 0 && (from_fd == fd || from_fd == peer_fd); ++i)
        if (!receive_one(from_fd, false)) return;
}

// During a download the sender sends its next packet the moment it has our
// answer. Waiting for it in the receive itself (a poll per packet would be
// the larger part of the simulator's work) for a run of packets; a quiet
// spell of download_wait_ms or the end of the run goes back to the poll, so
// that standard input and signals are still served.
void Sim::serve_download() {
    // What others sent meanwhile came to the main socket: it goes first.
    if (peer_fd >= 0) receive_all(fd);
    for (int i = 0; i < 64 && download.active() && !commands.quit_requested(); ++i) {
        if (outbox.flush_due() >= 0) return; // a delayed answer is due first
        if (!receive_one(peer_fd >= 0 ? peer_fd : fd, true)) return;
    }
}

int Sim::run() {
    os_set_receive_wait(fd, download_wait_ms);

    bool stdin_open = true;
    while (!commands.quit_requested() && !os_stop_requested()) {
        int later = send_due_later();
        int wait = outbox.flush_due();
        if (wait < 0 && download.active()) {
            serve_download();
            wait = 0; // a look at standard input and signals, then on
        }
        int quiet = end_quiet_download();
        if (quiet >= 0 && (wait < 0 || quiet < wait)) wait = quiet;
        if (later >= 0 && (wait < 0 || later < wait)) wait = later;
        // The main socket, the peer socket while it is open, the p23 socket.
        int sockets[3] = {fd, peer_fd, p23_fd};
        bool ready[3] = {false, false, false};
        bool input_ready = false;
        int ready_count = os_wait(sockets,
                                  p23_fd >= 0    ? 3
                                  : peer_fd >= 0 ? 2
                                                 : 1,
                                  ready, stdin_open ? &input_ready : nullptr, wait);
        if (ready_count < 0) {
            std::fprintf(stderr, "tavrel-sim: wait: %s\n", os_net_error_text().c_str());
            return 1;
        }
        if (ready[0]) receive_all(fd);
        // (Handling the main socket's datagrams may have closed the peer socket.)
        if (ready[1] && sockets[1] == peer_fd && peer_fd >= 0) receive_all(peer_fd);
        if (input_ready) stdin_open = commands.read_input();
        if (ready[2]) {
            uint8_t junk[65536];
            while (os_receive(p23_fd, junk, sizeof junk, nullptr, false) >= 0) {
            }
        }
    }
    outbox.flush_due();
    close_peer_socket();
    return 0;
}
