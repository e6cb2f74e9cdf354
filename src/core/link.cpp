#include "core/link.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/download_requests.h"
#include "core/hooks.h"
#include "core/link_refused.h"
#include "core/receive.h"
#include "core/term_state.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"

namespace {

constexpr uint16_t REPLY_PORT = 54321;
constexpr uint16_t PORT23 = 23;
constexpr uint32_t RECONNECT_DELAY_MS = 2000;

// The link that the sends, a transfer's receives and the link-drop notes go
// through. Set once by run_link before the link is set up (tests attach a
// fresh one); the key thread reads it, hence atomic.
std::atomic<Link*> attached_link{nullptr};

int fail_setup(const char* caption) {
    report_socket_error(caption);
    return -1;
}

// Finds the controller's address: the broadcast text first (a string
// comparison), then dotted text, then a name lookup. 0 on success; -1, with
// a line saying so, when the name cannot be found.
int server_address(uint32_t* found) {
    char server[SERVER_TEXT_SIZE];
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::memcpy(server, settings_state.server_text, sizeof server);
    }
    uint32_t address = 0;
    if (std::strcmp(server, "255.255.255.255") == 0) {
        link_state.broadcast_mode = true;
        link_state.line_mode = true;
        *found = 0xFFFFFFFFu;
        return 0;
    }
    if (plat_parse_ipv4(server, &address) == 0 || plat_resolve_ipv4(server, &address) == 0) {
        *found = address;
        return 0;
    }
    char shown[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    visible_line(server, shown, sizeof shown);
    con_printf("Unable to resolve server: %s\n", shown);
    return -1;
}

// Opens the link (and the reply and port-23 sockets); 0 on success, -1 when
// a step failed, after a line saying which. The port-23 socket is optional.
int set_up_link(Link& link) {
    PlatSocket s = plat_udp_socket();
    if (s == PLAT_INVALID_SOCKET) return fail_setup("socket() failed");
    uint32_t address = 0;
    if (server_address(&address) != 0) {
        plat_close(s);
        return -1;
    }
    int32_t port = settings_state.server_port;
    if (link_state.broadcast_mode) plat_allow_broadcast(s);
    if (plat_connect(s, address, static_cast<uint16_t>(port)) != 0) {
        fail_setup("connect() failed");
        plat_close(s);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(link.lock);
        link.socket = s;
    }

    const unsigned char* a = reinterpret_cast<const unsigned char*>(&address);
    char caption[256];
    std::snprintf(caption, sizeof caption, "[UDP]Connect to %d.%d.%d.%d:%d", a[0], a[1], a[2], a[3],
                  static_cast<int>(port));
    set_connection_caption(caption);
    show_title();

    if (link_state.broadcast_mode) {
        link.reply_socket = plat_udp_socket();
        if (link.reply_socket == PLAT_INVALID_SOCKET) return fail_setup("socket() failed");
        if (plat_bind_any(link.reply_socket, REPLY_PORT) != 0) return fail_setup("bind() failed");
    }
    link.port23_socket = plat_udp_socket();
    if (link.port23_socket == PLAT_INVALID_SOCKET)
        return fail_setup("socket() for UDP port 23 failed");
    if (plat_bind_any(link.port23_socket, PORT23) != 0) {
        report_socket_error("bind() port 23 failed");
        plat_close(link.port23_socket);
        link.port23_socket = PLAT_INVALID_SOCKET;
    }
    return 0;
}

// A link that cannot be set up ends the program with exit code 1.
void set_up_link_or_exit(Link& link) {
    if (set_up_link(link) != 0) plat_exit(1);
}

void close_port23(Link& link) {
    plat_close(link.port23_socket);
    link.port23_socket = PLAT_INVALID_SOCKET;
}

void close_sockets(Link& link) {
    {
        std::lock_guard<std::mutex> guard(link.lock);
        plat_close(link.socket);
        link.socket = PLAT_INVALID_SOCKET;
    }
    if (link_state.broadcast_mode) plat_close(link.reply_socket);
    link.reply_socket = PLAT_INVALID_SOCKET;
    close_port23(link);
}

// A request refused: a red line saying which and why; in an unattended run
// the exit code says that a file asked for was not sent.
void say_not_sent(const DownloadRequest& request) {
    char line[VISIBLE_GROWTH * FILE_NAME_SIZE + 80];
    describe_unserved(request, line, sizeof line);
    set_color(COLOR_RED);
    con_puts(line);
    set_color(COLOR_NORMAL);
    note_run_failure(is_armed(request.kind) ? EXIT_NEVER_ASKED : EXIT_TRANSFER_FAILED);
}

[[noreturn]] void shut_down(Link& link) {
    refuse_waiting_requests();
    close_sockets(link);
    plat_net_cleanup();
    restore_title();
    plat_exit(run_exit_code());
}

void reconnect(Link& link) {
    con_puts("Disconnect...\n");
    uint32_t start = plat_tick_ms();
    while (static_cast<uint32_t>(plat_tick_ms() - start) < RECONNECT_DELAY_MS) plat_sleep_ms(10);
    con_puts("Try to connect again...\n");
    close_sockets(link);
    set_up_link_or_exit(link);
}

void serve_reply_socket(Link& link) {
    uint32_t sender = 0;
    int n =
        plat_recvfrom(link.reply_socket, link.receive_buffer, sizeof link.receive_buffer, &sender);
    if (n == 0)
        con_puts("Disconnect...\n");
    else if (n < 0)
        report_socket_error("recv() failed");
    else
        on_reply_datagram(link.receive_buffer, n, sender);
}

void say_link_up() {
    char server[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    int port;
    controller_shown(server, sizeof server, &port);
    set_color(COLOR_GREEN);
    con_printf("\nTalking to the controller at %s port %d. Alt+X quits, F1 lists the keys.\n",
               server, port);
    set_color(COLOR_NORMAL);
}

// The receive failure that ends the program, in words.
void say_link_lost(int error) {
    char server[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    int port;
    controller_shown(server, sizeof server, &port);
    set_color(COLOR_RED);
    con_printf("The link to the controller at %s port %d failed: %s", server, port,
               plat_error_text(error));
    set_color(COLOR_NORMAL);
}

void serve_request(const DownloadRequest& request) {
    if (core_hooks.serve_request) core_hooks.serve_request(request);
    download_requests.served(request.id);
    send_due_command(); // the next request's turn
}

// The receive path met a '!' while a download was awaited. (A plain
// function, as the receive path calls it: it finds the loop's link as the
// attached one.)
void answer_trigger() {
    Link& link = *attached_link.load();
    DownloadRequest request;
    uint32_t id = link.answering;
    link.answering = 0;
    if (id != 0 && download_requests.take_head(id, &request)) serve_request(request);
}

void pass_link_datagram(Link& link, int n) {
    link.answering = download_requests.answerable();
    on_link_data(link.receive_buffer, n, link.answering != 0 ? answer_trigger : nullptr);
    link.answering = 0;
}

// An armed hot key or series file whose '!' did not come in time is refused
// in words, and the next request has its turn.
void refuse_overdue() {
    DownloadRequest request;
    while (download_requests.take_overdue(&request)) {
        say_not_sent(request);
        send_due_command();
    }
}

// What became of a receive on the link socket; returns false when the pass
// ends here (a reconnection).
bool handle_link_receive(Link& link, int n) {
    if (n == 0) {
        reconnect(link);
        return false;
    }
    if (n < 0) {
        int error = plat_last_error();
        if (link_receive_survives(error)) return true; // refused or unreachable: listen on
        con_printf("recv() failed: %d\n", error);
        say_link_lost(error);
        note_run_failure(EXIT_LINK_FAILED);
        shut_down(link);
    }
    note_link_activity();
    note_controller_heard();
    pass_link_datagram(link, n);
    return true;
}

bool serve_link_socket(Link& link) {
    return handle_link_receive(
        link, plat_recv(link.socket, link.receive_buffer, sizeof link.receive_buffer));
}

void handle_port23_receive(Link& link, int n) {
    // Anybody may send here: it is no sign of the controller, so it does not
    // hold an unattended run open.
    if (n > 0) {
        on_port23_data(link.receive_buffer, n);
        return;
    }
    if (n < 0 && plat_net_failure_kind(plat_last_error()) == PLAT_NET_AGAIN) return;
    if (n == 0)
        con_puts("Disconnect...\n");
    else
        con_printf("recv() failed: %d\n", plat_last_error());
    close_port23(link);
}

void serve_port23_socket(Link& link) {
    handle_port23_receive(
        link, plat_recv(link.port23_socket, link.receive_buffer, sizeof link.receive_buffer));
}

// After a pass that received a datagram, more are likely waiting: the link
// and then the port-23 socket are each asked once, without blocking. That is
// a pass as the wait would give it (one datagram from each socket that has
// one, in the serving order) with no wait before it, which is a system call
// less per datagram while the controller keeps sending. Returns false when
// neither had anything, so that the pass waits after all.
bool serve_without_waiting(Link& link) {
    int n = plat_recv_wait(link.socket, link.receive_buffer, sizeof link.receive_buffer, 0);
    bool received = n != PLAT_TIMED_OUT;
    if (received && !handle_link_receive(link, n)) return true; // reconnected
    if (link.port23_socket != PLAT_INVALID_SOCKET) {
        int m =
            plat_recv_wait(link.port23_socket, link.receive_buffer, sizeof link.receive_buffer, 0);
        if (m != PLAT_TIMED_OUT) {
            handle_port23_receive(link, m);
            received = true;
        }
    }
    return received;
}

// Before an information packet the controller did not ask for, the link is
// let settle: every datagram already waiting, and each that follows within
// SETTLE_QUIET_MS of the last, goes through the receive path (shown,
// logged), for at most SETTLE_LIMIT_MS in all. False when the pass ends here
// (a reconnection).
constexpr int SETTLE_QUIET_MS = 50;
constexpr uint32_t SETTLE_LIMIT_MS = 1000;

bool pass_waiting_datagrams(Link& link) {
    uint32_t start = plat_tick_ms();
    while (static_cast<uint32_t>(plat_tick_ms() - start) < SETTLE_LIMIT_MS) {
        int n = plat_recv_wait(link.socket, link.receive_buffer, sizeof link.receive_buffer,
                               SETTLE_QUIET_MS);
        if (n == PLAT_TIMED_OUT) return true;
        if (!handle_link_receive(link, n)) return false;
    }
    return true;
}

// The requests of Alt+E, in the order asked. The controller did not ask for
// these files, so its answer to the information packet is the next datagram
// after it: what it sent before (the end of the last transfer's text, the
// echo of a run command) is shown and logged first, not taken for that
// answer. False when the pass ends here (a reconnection).
bool take_drop(Link& link) {
    bool dropped = link.dropped;
    link.dropped = false;
    return dropped;
}

bool serve_typed_requests(Link& link) {
    while (download_requests.typed_at_head() && !link_state.quit_requested) {
        if (!pass_waiting_datagrams(link)) return false;
        DownloadRequest request;
        if (!download_requests.take_typed(&request)) return true;
        serve_request(request);
        if (take_drop(link)) {
            reconnect(link);
            return false;
        }
    }
    return true;
}

// One pass: the requests of Alt+E, then one datagram from each readable
// socket in the order reply, link, port 23. The loop blocks until a socket
// is readable or the key thread wakes it for a request or the quit.
void serve_one_pass(Link& link) {
    if (!serve_typed_requests(link)) return;
    if (take_drop(link)) {
        reconnect(link);
        return;
    }
    PlatSocket sockets[3];
    int count = 0, reply = -1, controller = -1, port23 = -1;
    if (link_state.broadcast_mode) sockets[reply = count++] = link.reply_socket;
    sockets[controller = count++] = link.socket;
    if (link.port23_socket != PLAT_INVALID_SOCKET) sockets[port23 = count++] = link.port23_socket;
    bool ready[3] = {false, false, false};
    refuse_overdue();
    if (link_state.quit_requested || download_requests.typed_at_head()) return;
    // (The reply socket of broadcast mode is served only after a wait.)
    if (link.was_busy && reply < 0) {
        if (serve_without_waiting(link)) return;
        link.was_busy = false;
    }
    if (plat_wait_readable(sockets, count, ready, download_requests.ms_until_overdue()) <= 0)
        return;
    link.was_busy = true;
    if (reply >= 0 && ready[reply]) serve_reply_socket(link);
    if (ready[controller] && !serve_link_socket(link)) return;
    if (port23 >= 0 && ready[port23]) serve_port23_socket(link);
}

} // namespace

void attach_link(Link* link) {
    attached_link = link;
}

int send_to_link(const void* bytes, size_t length) {
    int n, error = 0;
    if (Link* link = attached_link.load()) {
        std::lock_guard<std::mutex> guard(link->lock);
        n = plat_send(link->socket, bytes, length);
        if (n < 0) error = plat_last_error();
    } else { // no link yet: the send fails as on a closed socket
        n = plat_send(PLAT_INVALID_SOCKET, bytes, length);
        if (n < 0) error = plat_last_error();
    }
    if (n < 0) report_error_code("send() failed", error);
    if (n < 0 && plat_net_failure_kind(error) == PLAT_NET_UNREACHABLE)
        note_run_failure(EXIT_LINK_FAILED);
    note_link_activity();
    return n;
}

// Only the main thread replaces the socket, so it may read it without the lock.
int receive_link_reply(unsigned char* buffer, size_t capacity, int timeout_ms) {
    Link* link = attached_link.load();
    return plat_recv_wait(link ? link->socket : PLAT_INVALID_SOCKET, buffer, capacity, timeout_ms);
}

void refuse_waiting_requests() {
    DownloadRequest request;
    while (download_requests.take_any(&request)) say_not_sent(request);
}

void note_link_dropped() {
    if (Link* link = attached_link.load()) link->dropped = true;
}

bool take_link_drop() {
    Link* link = attached_link.load();
    return link != nullptr && take_drop(*link);
}

void run_link() {
    // Made once here and never destroyed: run_link ends only with the process.
    Link link;
    attach_link(&link);
    set_up_link_or_exit(link);
    say_link_up();
    note_link_activity(); // an unattended end counts the quiet from here
    run_mode.link_up = true;
    while (!link_state.quit_requested) serve_one_pass(link);
    shut_down(link);
}
