#include "app/search.h"

#include <cstdio>
#include <cstring>

#include "app/session.h"
#include "core/console.h"
#include "core/receive.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t REPLY_PORT = 54321;
constexpr uint32_t BROADCAST = 0xFFFFFFFFu;
constexpr char SEARCH_REQUEST[] = "VORTEQKR420,00\r";

// A step that failed, in words; the search ends with exit code 1.
int fail(const char* caption) {
    report_socket_error(caption);
    restore_title();
    return EXIT_STARTUP;
}

// One answer on one line: the sender, a blank, the text up to its first NUL
// with the line ends at its end dropped and every other control shown as
// text (core/visible_text.h), so that no answer can break the line or drive
// the terminal.
void print_answer(const unsigned char* bytes, int length, uint32_t sender) {
    char answer_line[VISIBLE_GROWTH * RX_CAPACITY + 24];
    int end = 0;
    while (end < length && bytes[end] != 0) ++end;
    while (end > 0 && (bytes[end - 1] == '\r' || bytes[end - 1] == '\n')) --end;
    const unsigned char* a = reinterpret_cast<const unsigned char*>(&sender);
    int n = std::snprintf(answer_line, sizeof answer_line, "%d.%d.%d.%d ", a[0], a[1], a[2], a[3]);
    size_t total = static_cast<size_t>(n);
    total += visible_text(bytes, static_cast<size_t>(end), answer_line + total,
                          sizeof answer_line - total - 1, VisibleMode::one_line);
    answer_line[total++] = '\n';
    con_write(answer_line, total);
}

} // namespace

int search_controllers(const Session& session, int32_t port) {
    if (plat_net_startup() != 0) {
        con_text(plat_net_startup_error());
        return EXIT_STARTUP;
    }
    // The answers come to the reply port from each controller's own address,
    // so they are read on a socket of their own that is bound, not connected.
    PlatSocket replies = plat_udp_socket();
    // (A failed step leaves its sockets to the end of the program, which
    // follows at once.)
    if (replies == PLAT_INVALID_SOCKET) return fail("socket() failed");
    if (plat_bind_any(replies, REPLY_PORT) != 0) return fail("bind() failed");
    PlatSocket request = plat_udp_socket();
    if (request == PLAT_INVALID_SOCKET) return fail("socket() failed");
    plat_allow_broadcast(request);
    if (plat_connect(request, BROADCAST, static_cast<uint16_t>(port)) != 0)
        return fail("connect() failed");
    if (plat_send(request, SEARCH_REQUEST, sizeof SEARCH_REQUEST - 1) < 0)
        return fail("send() failed");

    int answers = 0;
    uint32_t start = plat_tick_ms();
    uint32_t span = static_cast<uint32_t>(session.run_state.options.search_ms);
    for (;;) {
        uint32_t spent = plat_tick_ms() - start;
        if (spent >= span) break;
        bool ready = false;
        int r = plat_wait_readable(&replies, 1, &ready, static_cast<int>(span - spent));
        if (r < 0) break;
        if (r == 0 || !ready) continue;
        unsigned char answer[RX_CAPACITY];
        uint32_t sender = 0;
        int n = plat_recvfrom(replies, answer, sizeof answer, &sender);
        if (n <= 0) continue;
        print_answer(answer, n, sender);
        ++answers;
    }
    plat_close(request);
    plat_close(replies);
    plat_net_cleanup();
    restore_title();
    return answers > 0 ? EXIT_OK : EXIT_NONE_FOUND;
}
