#include "sim.h"

#include "net.h"

#include "crc.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

volatile sig_atomic_t stop_signal = 0;

void on_stop_signal(int) {
    stop_signal = 1;
}

constexpr char search_request[] = "VORTEQKR420,00\r";
constexpr size_t search_length = sizeof search_request - 1;
constexpr uint16_t search_reply_port = 54321;
constexpr long download_wait_ms = 20;

void set_download_wait(int fd) {
    timeval download_wait{0, download_wait_ms * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &download_wait, sizeof download_wait);
}

} // namespace

bool stop_requested() {
    if (stop_signal) return true;
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

void Sim::to_terminal(std::string bytes, long delay_ms, bool answer) {
    if (!have_terminal) return;
    if (!answer) sent_recorder.record(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (peer_fd >= 0 && delay_ms <= 0 && outbox.empty())
        send_connected(peer_fd, bytes.data(), bytes.size());
    else
        outbox.send(fd, terminal, std::move(bytes), delay_ms);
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
        if (download.active()) last_packet_ = Clock::now();
    }
    releasing_ = false;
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
    if (peer_fd >= 0) set_download_wait(peer_fd);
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
        ssize_t n = recv(s, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < 0 && errno == ECONNREFUSED) continue;
        if (n < 0) break;
        on_datagram(buf.data(), static_cast<size_t>(n), from);
    }
    close(s);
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
        download.begin();
        faults.begin_download();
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
    if (download.active()) last_packet_ = Clock::now();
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
        result.reply = "\x15";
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
    if (!result.text_after.empty()) to_terminal(result.text_after);
}

bool Sim::receive_one(int from_fd, int flags) {
    static uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n;
    if (from_fd == peer_fd) { // only the terminal reaches this socket
        n = recv(from_fd, buf, sizeof buf, flags);
        from = terminal;
    } else {
        n = recvfrom(from_fd, buf, sizeof buf, flags, reinterpret_cast<sockaddr*>(&from), &len);
    }
    if (n < 0) return false;
    on_datagram(buf, static_cast<size_t>(n), from);
    return true;
}

void Sim::receive_all(int from_fd) {
    // Stops when handling a datagram closed the socket.
    for (int i = 0; i < 1000 && from_fd >= 0 && (from_fd == fd || from_fd == peer_fd); ++i)
        if (!receive_one(from_fd, MSG_DONTWAIT)) return;
}

// During a download the sender sends its next packet the moment it has our
// answer. Waiting for it in the receive itself (a poll per packet would be
// the larger part of the simulator's work) for a run of packets; a quiet
// spell of download_wait_ms or the end of the run goes back to the poll, so
// that standard input and signals are still served.
void Sim::serve_download() {
    // What others sent meanwhile came to the main socket: it goes first.
    if (peer_fd >= 0) receive_all(fd);
    for (int i = 0; i < 64 && download.active() && !quit; ++i) {
        if (outbox.flush_due() >= 0) return; // a delayed answer is due first
        if (!receive_one(peer_fd >= 0 ? peer_fd : fd, 0)) return;
    }
}

int Sim::run() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigset_t block, normal;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &normal);
    sigdelset(&normal, SIGINT);
    sigdelset(&normal, SIGTERM);

    set_download_wait(fd);

    bool stdin_open = true;
    while (!quit && !stop_signal) {
        int wait = outbox.flush_due();
        if (wait < 0 && download.active()) {
            serve_download();
            wait = 0; // a look at standard input and signals, then on
        }
        int quiet = end_quiet_download();
        if (quiet >= 0 && (wait < 0 || quiet < wait)) wait = quiet;
        pollfd fds[4];
        nfds_t count = 0;
        fds[count++] = {fd, POLLIN, 0};
        int stdin_slot = -1, p23_slot = -1, peer_slot = -1;
        if (peer_fd >= 0) {
            peer_slot = static_cast<int>(count);
            fds[count++] = {peer_fd, POLLIN, 0};
        }
        if (stdin_open) {
            stdin_slot = static_cast<int>(count);
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        if (p23_fd >= 0) {
            p23_slot = static_cast<int>(count);
            fds[count++] = {p23_fd, POLLIN, 0};
        }
        timespec ts{wait / 1000, (wait % 1000) * 1000000L};
        int ready = ppoll(fds, count, wait < 0 ? nullptr : &ts, &normal);
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::perror("tavrel-sim: poll");
            return 1;
        }
        if (fds[0].revents & POLLIN) receive_all(fd);
        // (Handling the main socket's datagrams may have closed the peer socket.)
        if (peer_slot >= 0 && fds[peer_slot].revents && fds[peer_slot].fd == peer_fd)
            receive_all(peer_fd);
        if (stdin_slot >= 0 && fds[stdin_slot].revents)
            stdin_open = commands.read_input(STDIN_FILENO);
        if (p23_slot >= 0 && fds[p23_slot].revents) {
            uint8_t junk[65536];
            while (recv(p23_fd, junk, sizeof junk, MSG_DONTWAIT) >= 0) {
            }
        }
    }
    outbox.flush_due();
    close_peer_socket();
    return 0;
}
