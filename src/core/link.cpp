#include "core/link.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/current_dir.h"
#include "core/download_requests.h"
#include "core/link_refused.h"
#include "core/quit_request.h"
#include "core/receive.h"
#include "core/shared_records.h"
#include "core/text.h"
#include "core/unattended.h"
#include "core/visible_text.h"

namespace {

constexpr uint16_t REPLY_PORT = 54321;
constexpr uint16_t PORT23 = 23;
constexpr uint32_t RECONNECT_DELAY_MS = 2000;

int fail_setup(const char* caption) {
    report_socket_error(caption);
    return -1;
}

// Finds the controller's address: the broadcast text first (a string
// comparison), then dotted text, then a name lookup. 0 on success; -1, with
// a line saying so, when the name cannot be found.
int server_address(ModesAndQuit& modes, const char* server, uint32_t* found) {
    uint32_t address = 0;
    if (std::strcmp(server, "255.255.255.255") == 0) {
        modes.broadcast_mode = true;
        modes.line_mode = true;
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

// Opens the link (and the reply and port-23 sockets) to the controller the
// host names now; 0 on success, -1 when a step failed, after a line saying
// which. The port-23 socket is optional.
int set_up_link(LinkRecords& loop, LinkHost& host) {
    Link& link = loop.link;
    PlatSocket s = plat_udp_socket();
    if (s == PLAT_INVALID_SOCKET) return fail_setup("socket() failed");
    ControllerAddress controller = host.controller_address();
    controller.server[sizeof controller.server - 1] = 0;
    const char* server = controller.server;
    int32_t port = controller.port;
    uint32_t address = 0;
    if (server_address(loop.modes, server, &address) != 0) {
        plat_close(s);
        return -1;
    }
    if (loop.modes.broadcast_mode) plat_allow_broadcast(s);
    if (plat_connect(s, address, static_cast<uint16_t>(port)) != 0) {
        fail_setup("connect() failed");
        plat_close(s);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(link.lock);
        link.socket = s;
        std::memcpy(link.linked_server, controller.server, sizeof link.linked_server);
        link.linked_port = port;
    }

    const unsigned char* a = reinterpret_cast<const unsigned char*>(&address);
    char caption[256];
    std::snprintf(caption, sizeof caption, "[UDP]Connect to %d.%d.%d.%d:%d", a[0], a[1], a[2], a[3],
                  static_cast<int>(port));
    set_connection_caption(caption);
    show_title(loop.work_dir);

    if (loop.modes.broadcast_mode) {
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

void close_port23(Link& link) {
    plat_close(link.port23_socket);
    link.port23_socket = PLAT_INVALID_SOCKET;
}

void close_sockets(Link& link, const ModesAndQuit& modes) {
    {
        std::lock_guard<std::mutex> guard(link.lock);
        plat_close(link.socket);
        link.socket = PLAT_INVALID_SOCKET;
    }
    if (modes.broadcast_mode) plat_close(link.reply_socket);
    link.reply_socket = PLAT_INVALID_SOCKET;
    close_port23(link);
}

// A --run script goes on to its end after a quit (without jumps), so that
// each line after it is refused in words the same way every time; the
// program ends once it has.
constexpr uint32_t SCRIPT_END_WAIT_MS = 10000;

void wait_for_script_end(const RunState& run_state) {
    if (!run_state.options.script) return;
    uint32_t start = plat_tick_ms();
    while (!run_state.key_thread_done &&
           static_cast<uint32_t>(plat_tick_ms() - start) < SCRIPT_END_WAIT_MS)
        plat_sleep_ms(2);
}

void shut_down(LinkRecords& loop) {
    request_quit(loop.modes,
                 loop.download_requests); // also after a receive failure: every wait ends
    wait_for_script_end(loop.run_state);
    refuse_waiting_requests(loop.download_requests, loop.run_state);
    close_sockets(loop.link, loop.modes);
    plat_net_cleanup();
    restore_title();
}

// A link that cannot be set up again ends the loop at once (exit code 1,
// without the orderly shut-down).
void reconnect(LinkRecords& loop, LinkHost& host) {
    con_text("Disconnect...\n");
    uint32_t start = plat_tick_ms();
    while (static_cast<uint32_t>(plat_tick_ms() - start) < RECONNECT_DELAY_MS) plat_sleep_ms(10);
    con_text("Try to connect again...\n");
    close_sockets(loop.link, loop.modes);
    if (set_up_link(loop, host) != 0) loop.link.set_up_failed = true;
}

void serve_reply_socket(Link& link) {
    uint32_t sender = 0;
    int n =
        plat_recvfrom(link.reply_socket, link.receive_buffer, sizeof link.receive_buffer, &sender);
    if (n == 0)
        con_text("Disconnect...\n");
    else if (n < 0)
        report_socket_error("recv() failed");
    else
        on_reply_datagram(link.receive_buffer, n, sender);
}

void say_link_up(Link& link) {
    char server[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    int port;
    linked_controller_shown(link, server, sizeof server, &port);
    con_line(COLOR_GREEN,
             "\nTalking to the controller at %s port %d. Alt+X quits, F1 lists the keys.\n", server,
             port);
}

// The receive failure that ends the program, in words (also the run's
// failure and its reason).
void say_link_lost(Link& link, RunState& run_state, int error) {
    char server[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    int port;
    linked_controller_shown(link, server, sizeof server, &port);
    char line[sizeof server + 320];
    std::snprintf(line, sizeof line, "The link to the controller at %s port %d failed: %s", server,
                  port, plat_error_text(error));
    con_line(COLOR_RED, "%s", line);
    note_run_failure(run_state, EXIT_LINK_FAILED, trim_line(line));
}

void serve_request(LinkRecords& loop, LinkHost& host, const DownloadRequest& request) {
    host.serve_request(request);
    loop.download_requests.served(request.id);
    loop.link.settle_before_command = true;
}

// An unattended run has nobody to withdraw a request that the controller
// does not ask for: after its bound (counted from the asking) it is refused
// in words, and the run's exit code says so.
void refuse_overdue(DownloadRequests& requests, RunState& run_state) {
    if (!unattended(run_state)) return;
    DownloadRequest request;
    while (requests.take_overdue(run_state.options.answer_wait_ms, &request))
        say_not_sent(run_state, request, NotSentWhy::not_asked);
}

int ms_until_overdue(const DownloadRequests& requests, const RunState& run_state) {
    if (!unattended(run_state)) return -1;
    return requests.ms_until_overdue(run_state.options.answer_wait_ms);
}

// What became of a receive on the link socket (its length, or -1 with the
// error); returns false when the pass ends here (a reconnection).
bool handle_link_receive(LinkRecords& loop, LinkHost& host, int n, int error) {
    if (n == 0) {
        reconnect(loop, host);
        return false;
    }
    if (n < 0) {
        if (link_receive_survives(loop.link, loop.run_state, error))
            return true; // refused or unreachable: listen on
        con_printf("recv() failed: %d\n", error);
        say_link_lost(loop.link, loop.run_state, error);
        request_quit(loop.modes, loop.download_requests); // the loop ends and shuts the link down
        return false;
    }
    RequestClock::time_point arrived = RequestClock::now();
    note_link_activity(loop.run_state);
    note_controller_heard(loop.link);
    handle_link_datagram(loop, host, loop.link.receive_buffer, n, arrived);
    return true;
}

bool handle_link_receive(LinkRecords& loop, LinkHost& host, int n) {
    return handle_link_receive(loop, host, n, n < 0 ? plat_last_error() : 0);
}

// A datagram of a batch: as handle_link_datagram, but logged by the caller
// and its text added to the batch's piece, which is ended before a transfer.
void show_link_datagram(LinkRecords& loop, LinkHost& host, const unsigned char* bytes, int length,
                        RequestClock::time_point arrived, LinkText& text) {
    bool awaited = loop.download_requests.awaits(arrived);
    int trigger = awaited ? trigger_position(bytes, length) : -1;
    if (trigger < 0) {
        text.add(bytes, length, awaited);
        return;
    }
    text.add(bytes, trigger + 1, true);
    text.end();
    DownloadRequest request;
    if (loop.download_requests.take_answered(arrived, &request)) serve_request(loop, host, request);
    text.add(bytes + trigger + 1, length - trigger - 1, true); // a later '!' answers nothing
}

const unsigned char* batch_datagram(const Link& link, int i) {
    return link.batch_buffer + static_cast<size_t>(i) * RX_CAPACITY;
}

} // namespace

bool handle_link_batch(LinkRecords& loop, LinkHost& host, int count) {
    Link& link = loop.link;
    int whole = 0;
    while (whole < count && link.batch[whole].length > 0) ++whole;
    if (whole > 0) {
        RequestClock::time_point arrived = RequestClock::now();
        note_link_activity(loop.run_state);
        note_controller_heard(loop.link);
        for (int i = 0; i < whole; ++i)
            log_link_data(loop.log_state, loop.run_state, batch_datagram(link, i),
                          link.batch[i].length);
        LinkText text;
        for (int i = 0; i < whole; ++i)
            show_link_datagram(loop, host, batch_datagram(link, i), link.batch[i].length, arrived,
                               text);
    }
    if (whole == count) return true;
    return handle_link_receive(loop, host, link.batch[whole].length, link.batch[whole].error);
}

namespace {

void handle_port23_receive(LinkRecords& loop, int n) {
    Link& link = loop.link;
    // Anybody may send here: it is no sign of the controller, so it does not
    // hold an unattended run open.
    if (n > 0) {
        on_port23_data(loop.log_state, loop.run_state, link.receive_buffer, n);
        return;
    }
    if (n < 0 && plat_net_failure_kind(plat_last_error()) == PLAT_NET_AGAIN) return;
    if (n == 0)
        con_text("Disconnect...\n");
    else
        con_printf("recv() failed: %d\n", plat_last_error());
    close_port23(loop.link);
}

void serve_port23_socket(LinkRecords& loop) {
    Link& link = loop.link;
    handle_port23_receive(
        loop, plat_recv(link.port23_socket, link.receive_buffer, sizeof link.receive_buffer));
}

// After a pass that received a datagram, more are likely waiting: the link
// and then the port-23 socket are each asked once, without blocking (the
// link for all it has, the port-23 socket for one datagram). That is a pass
// as the wait would give it, in the serving order, with no wait before it,
// which is a system call less while the controller keeps sending. Returns
// false when neither had anything, so that the pass waits after all.
bool serve_without_waiting(LinkRecords& loop, LinkHost& host) {
    Link& link = loop.link;
    LinkServed link_served = serve_waiting_link_datagrams(loop, host);
    if (link_served == LinkServed::pass_ends) return true; // reconnected
    bool received = link_served == LinkServed::datagrams;
    if (link.port23_socket != PLAT_INVALID_SOCKET) {
        int m =
            plat_recv_wait(link.port23_socket, link.receive_buffer, sizeof link.receive_buffer, 0);
        if (m != PLAT_TIMED_OUT) {
            handle_port23_receive(loop, m);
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

bool pass_waiting_datagrams(LinkRecords& loop, LinkHost& host, int quiet_ms) {
    Link& link = loop.link;
    uint32_t start = plat_tick_ms();
    while (static_cast<uint32_t>(plat_tick_ms() - start) < SETTLE_LIMIT_MS) {
        int n =
            plat_recv_wait(link.socket, link.receive_buffer, sizeof link.receive_buffer, quiet_ms);
        if (n == PLAT_TIMED_OUT) return true;
        if (!handle_link_receive(loop, host, n)) return false;
    }
    return true;
}

// The requests of Alt+E, in the order asked. The controller did not ask for
// these files, so its answer to the information packet is the next datagram
// after it: what it sent before (the end of the last transfer's text, the
// echo of a run command) is shown and logged first, not taken for that
// answer. False when the pass ends here (a reconnection).
bool serve_typed_requests(LinkRecords& loop, LinkHost& host) {
    Link& link = loop.link;
    while (loop.download_requests.typed_name_at_head() && !loop.modes.quit_requested &&
           !run_stopped(loop.run_state)) {
        if (!pass_waiting_datagrams(loop, host, SETTLE_QUIET_MS)) return false;
        loop.link.settle_before_command = false;
        DownloadRequest request;
        if (!loop.download_requests.take_typed_name(&request)) return true;
        serve_request(loop, host, request);
        if (take_link_drop(link)) {
            reconnect(loop, host);
            return false;
        }
    }
    return true;
}

// The head's command goes out only after every datagram already waiting
// has gone through the receive path (so its '!' cannot answer the command),
// and after a transfer only once the controller's text that follows it has
// come (SETTLE_QUIET_MS quiet). A '!' among them may still answer the head
// when its command went out before (a command asked again). False when the
// pass ends here (a reconnection).
bool send_due_commands(LinkRecords& loop, LinkHost& host) {
    while (loop.download_requests.command_due() && !loop.modes.quit_requested &&
           !run_stopped(loop.run_state)) {
        int quiet_ms = loop.link.settle_before_command ? SETTLE_QUIET_MS : 0;
        loop.link.settle_before_command = false;
        if (!pass_waiting_datagrams(loop, host, quiet_ms)) return false;
        send_due_command(loop.download_requests, loop.link, loop.run_state, loop.modes);
    }
    return true;
}

// One pass: the requests of Alt+E, the command due, then one datagram from each readable
// socket in the order reply, link, port 23. The loop blocks until a socket
// is readable or the key thread wakes it for a request or the quit.
void serve_one_pass(LinkRecords& loop, LinkHost& host) {
    Link& link = loop.link;
    if (!serve_typed_requests(loop, host)) return;
    if (take_link_drop(link)) {
        reconnect(loop, host);
        return;
    }
    PlatSocket sockets[3];
    int count = 0, reply = -1, controller = -1, port23 = -1;
    if (loop.modes.broadcast_mode) sockets[reply = count++] = link.reply_socket;
    sockets[controller = count++] = link.socket;
    if (link.port23_socket != PLAT_INVALID_SOCKET) sockets[port23 = count++] = link.port23_socket;
    bool ready[3] = {false, false, false};
    refuse_overdue(loop.download_requests, loop.run_state);
    if (loop.modes.quit_requested ||
        (loop.download_requests.typed_name_at_head() && !run_stopped(loop.run_state)))
        return;
    if (!send_due_commands(loop, host)) return;
    // (The reply socket of broadcast mode is served only after a wait.)
    if (link.was_busy && reply < 0) {
        if (serve_without_waiting(loop, host)) return;
        link.was_busy = false;
    }
    // What follows a transfer comes through the wait, unless the wait ends
    // at once for a request (a key pressed just after the transfer): then
    // the next command still lets the controller's text come first.
    bool settling = link.settle_before_command;
    uint32_t wait_start = settling ? plat_tick_ms() : 0; // no clock read on other waits
    int readable = plat_wait_readable(sockets, count, ready,
                                      ms_until_overdue(loop.download_requests, loop.run_state));
    if (settling && ((readable > 0 && ready[controller]) ||
                     static_cast<uint32_t>(plat_tick_ms() - wait_start) >=
                         static_cast<uint32_t>(SETTLE_QUIET_MS)))
        link.settle_before_command = false;
    if (readable <= 0) return;
    link.was_busy = true;
    if (reply >= 0 && ready[reply]) serve_reply_socket(loop.link);
    if (ready[controller] && serve_waiting_link_datagrams(loop, host) == LinkServed::pass_ends)
        return;
    if (port23 >= 0 && ready[port23]) serve_port23_socket(loop);
}

} // namespace

LinkServed serve_waiting_link_datagrams(LinkRecords& loop, LinkHost& host) {
    Link& link = loop.link;
    int count =
        plat_recv_waiting(link.socket, link.batch_buffer, RX_CAPACITY, link.batch, RX_BATCH);
    if (count == PLAT_TIMED_OUT) return LinkServed::nothing;
    return handle_link_batch(loop, host, count) ? LinkServed::datagrams : LinkServed::pass_ends;
}

void handle_link_datagram(LinkRecords& loop, LinkHost& host, const unsigned char* bytes, int length,
                          RequestClock::time_point arrived) {
    log_link_data(loop.log_state, loop.run_state, bytes, length);
    LinkText text;
    show_link_datagram(loop, host, bytes, length, arrived, text);
}

// Only the main thread replaces the socket, so it may read it without the lock.
int receive_link_reply(Link& link, unsigned char* buffer, size_t capacity, int timeout_ms) {
    return plat_recv_wait(link.socket, buffer, capacity, timeout_ms);
}

void refuse_waiting_requests(DownloadRequests& requests, RunState& run_state) {
    DownloadRequest request;
    while (requests.take_any(&request)) say_not_sent(run_state, request, NotSentWhy::program_ended);
}

void note_link_dropped(Link& link) {
    link.dropped = true;
}

bool take_link_drop(Link& link) {
    bool dropped = link.dropped;
    link.dropped = false;
    return dropped;
}

int run_link(LinkRecords& loop, LinkHost& host) {
    if (set_up_link(loop, host) != 0) return EXIT_STARTUP;
    say_link_up(loop.link);
    note_link_activity(loop.run_state); // an unattended end counts the quiet from here
    loop.run_state.link_up = true;
    while (!loop.modes.quit_requested) {
        serve_one_pass(loop, host);
        if (loop.link.set_up_failed) return EXIT_STARTUP;
    }
    shut_down(loop);
    return run_exit_code(loop.run_state);
}
