#include "sim.h"

#include "net.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t stop_signal = 0;

void on_stop_signal(int) {
    stop_signal = 1;
}

constexpr char search_request[] = "VORTEQKR420,00\r";
constexpr size_t search_length = sizeof search_request - 1;
constexpr uint16_t search_reply_port = 54321;
constexpr long download_wait_ms = 20;

} // namespace

bool stop_requested() {
    if (stop_signal) return true;
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

void Sim::to_terminal(std::string bytes, long delay_ms) {
    if (have_terminal) outbox.send(fd, terminal, std::move(bytes), delay_ms);
}

void Sim::on_datagram(const uint8_t* bytes, size_t length, const sockaddr_in& from) {
    recorder.record(bytes, length);
    if (!have_terminal || !same_endpoint(terminal, from)) {
        terminal = from;
        have_terminal = true;
        event("peer %s", to_string(from).c_str());
    }
    if (length == search_length && std::memcmp(bytes, search_request, length) == 0) {
        on_search(from);
        return;
    }
    if (download.active()) {
        if (length == packet_size) {
            on_packet(bytes);
            return;
        }
        download.abort("by console input");
    }
    console.feed(bytes, length);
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
    if (!faults.shapes_replies())
        to_terminal(std::move(result.reply));
    else
        for (auto& send : faults.deliver(k, result.reply)) to_terminal(send.bytes, send.delay_ms);
    if (replacement == Faults::Replacement::empty) {
        download.abort("link dropped");
        return;
    }
    if (!result.text_after.empty()) to_terminal(result.text_after);
}

bool Sim::receive_one(int flags) {
    static uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, flags, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return false;
    on_datagram(buf, static_cast<size_t>(n), from);
    return true;
}

void Sim::receive_all() {
    for (int i = 0; i < 1000; ++i)
        if (!receive_one(MSG_DONTWAIT)) return;
}

// During a download the sender sends its next packet the moment it has our
// answer. Waiting for it in the receive itself (a poll per packet would be
// the larger part of the simulator's work) for a run of packets; a quiet
// spell of download_wait_ms or the end of the run goes back to the poll, so
// that standard input and signals are still served.
void Sim::serve_download() {
    for (int i = 0; i < 64 && download.active() && !quit; ++i) {
        if (outbox.flush_due() >= 0) return; // a delayed answer is due first
        if (!receive_one(0)) return;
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

    timeval download_wait{0, download_wait_ms * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &download_wait, sizeof download_wait);

    bool stdin_open = true;
    while (!quit && !stop_signal) {
        int wait = outbox.flush_due();
        if (wait < 0 && download.active()) {
            serve_download();
            wait = 0; // a look at standard input and signals, then on
        }
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {fd, POLLIN, 0};
        int stdin_slot = -1, p23_slot = -1;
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
        if (fds[0].revents & POLLIN) receive_all();
        if (stdin_slot >= 0 && fds[stdin_slot].revents)
            stdin_open = commands.read_input(STDIN_FILENO);
        if (p23_slot >= 0 && fds[p23_slot].revents) {
            uint8_t junk[65536];
            while (recv(p23_fd, junk, sizeof junk, MSG_DONTWAIT) >= 0) {
            }
        }
    }
    outbox.flush_due();
    return 0;
}
