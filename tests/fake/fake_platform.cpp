/*
 * Records, in process-wide state under one mutex, what the program writes and sends, and feeds it
 * queued keys and replies. The namespace fake lets a test fill and read that state, and the plat_
 * functions are what the program calls. Console calls append to a text transcript, and flushes
 * count writes. Key reads drain a byte string. Sends append datagrams or fail with a set error.
 * Receives pop a reply and its matching error from two parallel queues. A failing call leaves its
 * error in a per-thread last_error, which plat_last_error reads back.
 */
#include "fake_platform.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/platform.h"

namespace {
// Guards every variable below except last_error; each fake:: and plat_ function takes it for its
// whole body.
std::mutex lock;
std::string transcript;
std::vector<std::string> datagrams;
std::string keys;
bool keys_open = false;
// push_reply and push_receive_error each push onto both queues, and take_reply pops one from each,
// so the two always have the same length.
std::deque<std::string> replies;
std::deque<int> reply_errors; // beside replies: 0, or the error that receive fails with
int send_error = 0;
std::string error_stream;
bool colors = true;
int writes = 0;         // flushes that wrote something
bool unwritten = false; // output since the last flush
// Per thread, so plat_last_error reports the failure of the calling thread's own last call.
thread_local int last_error = 0;

void append_color(int attribute) {
    unwritten = true;
    char text[8];
    // Only the low byte is printed as two hex digits: 0x1E gives "{1E}", and 0x11E also gives
    // "{1E}".
    std::snprintf(text, sizeof text, "{%02X}", attribute & 0xFF);
    transcript += text;
}

// The caller holds the lock and has checked that replies is not empty. A queued error fails before
// the size is looked at. An oversized datagram is still consumed, and it fails with EMSGSIZE.
int take_reply(void* buffer, size_t capacity) {
    std::string d = replies.front();
    replies.pop_front();
    int error = reply_errors.front();
    reply_errors.pop_front();
    if (error != 0) {
        last_error = error;
        return -1;
    }
    if (d.size() > capacity) {
        last_error = EMSGSIZE;
        return -1;
    }
    std::memcpy(buffer, d.data(), d.size());
    return static_cast<int>(d.size());
}
} // namespace

namespace fake {
void reset() {
    std::lock_guard<std::mutex> g(lock);
    transcript.clear();
    datagrams.clear();
    keys.clear();
    keys_open = false;
    replies.clear();
    reply_errors.clear();
    send_error = 0;
    error_stream.clear();
    colors = true;
    writes = 0;
    unwritten = false;
}
std::string errors() {
    std::lock_guard<std::mutex> g(lock);
    return error_stream;
}
bool colors_on() {
    std::lock_guard<std::mutex> g(lock);
    return colors;
}
std::string output() {
    std::lock_guard<std::mutex> g(lock);
    return transcript;
}
void clear_output() {
    std::lock_guard<std::mutex> g(lock);
    transcript.clear();
    writes = 0;
    unwritten = false;
}
int writes_made() {
    std::lock_guard<std::mutex> g(lock);
    return writes;
}
std::vector<std::string> sent() {
    std::lock_guard<std::mutex> g(lock);
    return datagrams;
}
void clear_sent() {
    std::lock_guard<std::mutex> g(lock);
    datagrams.clear();
}
void push_keys(const std::string& bytes) {
    std::lock_guard<std::mutex> g(lock);
    keys += bytes;
}
void set_keys_open(bool open) {
    std::lock_guard<std::mutex> g(lock);
    keys_open = open;
}
void push_reply(const std::string& datagram) {
    std::lock_guard<std::mutex> g(lock);
    replies.push_back(datagram);
    reply_errors.push_back(0);
}
void push_receive_error(int error) {
    std::lock_guard<std::mutex> g(lock);
    replies.push_back(std::string());
    reply_errors.push_back(error);
}
int replies_left() {
    std::lock_guard<std::mutex> g(lock);
    return static_cast<int>(replies.size());
}
void fail_sends(int error) {
    std::lock_guard<std::mutex> g(lock);
    send_error = error;
}
} // namespace fake

// ---- console
void plat_out_text(const char* bytes, size_t length) {
    std::lock_guard<std::mutex> g(lock);
    transcript.append(bytes, length);
    // Only non-empty text marks output as pending, so a zero-length write adds nothing at the next
    // flush.
    unwritten = unwritten || length > 0;
}
void plat_out_color(int attribute) {
    std::lock_guard<std::mutex> g(lock);
    append_color(attribute);
}
void plat_out_clear() {
    std::lock_guard<std::mutex> g(lock);
    transcript += "{CLS}";
}
void plat_out_title(const char* title) {
    std::lock_guard<std::mutex> g(lock);
    transcript += std::string("{T:") + title + "}";
}
void plat_out_set_colors(bool on) {
    std::lock_guard<std::mutex> g(lock);
    colors = on;
}
const char* plat_right_single_quote() {
    return "\xA1\xA6"; // the two code-page bytes
}
bool plat_console_utf8() {
    return true;
}
void plat_err_write(const char* text) {
    std::lock_guard<std::mutex> g(lock);
    error_stream += text;
}
void plat_out_push_title() {}
void plat_out_pop_title() {}
void plat_out_flush() {
    std::lock_guard<std::mutex> g(lock);
    // One write per flush that had something pending: two texts and then a flush count 1, and a
    // second flush with nothing new adds 0.
    writes += unwritten ? 1 : 0;
    unwritten = false;
}
bool plat_out_is_terminal() {
    return true;
}

// ---- keyboard
void plat_key_init() {}
void plat_key_restore() {}
int plat_key_read(unsigned char* buffer, int capacity) {
    std::lock_guard<std::mutex> g(lock);
    // No keys left means 0 (nothing yet) while the keyboard is open, and -1 (input ended) once it
    // is closed.
    if (keys.empty()) return keys_open ? 0 : -1;
    // Hands over at most capacity bytes and keeps the rest: five keys read with capacity 2 come
    // back as 2, 2 and 1.
    int n = std::min(capacity, static_cast<int>(keys.size()));
    std::memcpy(buffer, keys.data(), static_cast<size_t>(n));
    keys.erase(0, static_cast<size_t>(n));
    return n;
}
int plat_key_wait(int timeout_ms) {
    // Sleeps at most 2 ms, with negative or larger timeouts cut to 2, then reports 1 only if keys
    // are queued.
    plat_sleep_ms(timeout_ms < 0 || timeout_ms > 2 ? 2 : timeout_ms);
    std::lock_guard<std::mutex> g(lock);
    return keys.empty() ? 0 : 1;
}
void plat_key_wake() {}
bool plat_in_is_terminal() {
    return true;
}

// ---- network: one pretend link socket (number 3)
int plat_net_startup() {
    return 0;
}
const char* plat_net_startup_error() {
    return "Failed to start the network!\n";
}
void plat_net_cleanup() {}
PlatSocket plat_udp_socket() {
    return 3;
}
int plat_allow_broadcast(PlatSocket) {
    return 0;
}
int plat_connect(PlatSocket, uint32_t, uint16_t) {
    return 0;
}
int plat_bind_any(PlatSocket, uint16_t) {
    return 0;
}
int plat_send(PlatSocket, const void* bytes, size_t length) {
    std::lock_guard<std::mutex> g(lock);
    if (send_error) {
        last_error = send_error;
        return -1;
    }
    datagrams.emplace_back(static_cast<const char*>(bytes), length);
    return static_cast<int>(length);
}
int plat_recv(PlatSocket, void* buffer, size_t capacity) {
    std::lock_guard<std::mutex> g(lock);
    // An empty queue fails here with EAGAIN, whereas plat_recv_wait returns PLAT_TIMED_OUT.
    if (replies.empty()) {
        last_error = EAGAIN;
        return -1;
    }
    return take_reply(buffer, capacity);
}
int plat_recvfrom(PlatSocket s, void* buffer, size_t capacity, uint32_t* sender) {
    *sender = 0;
    return plat_recv(s, buffer, capacity);
}
int plat_recv_wait(PlatSocket, void* buffer, size_t capacity, int) {
    std::lock_guard<std::mutex> g(lock);
    if (replies.empty()) return PLAT_TIMED_OUT;
    return take_reply(buffer, capacity);
}
int plat_recv_waiting(PlatSocket, unsigned char* buffer, size_t each, PlatDatagram* entries,
                      int most) {
    std::lock_guard<std::mutex> g(lock);
    int count = 0;
    while (count < most && !replies.empty()) {
        PlatDatagram& entry = entries[count];
        // Entry count gets the slice of buffer that starts at count * each and is each bytes wide.
        entry.length = take_reply(buffer + static_cast<size_t>(count) * each, each);
        entry.error = entry.length < 0 ? last_error : 0;
        ++count;
        // Stops at the first failed entry, which is still counted and carries its error, and
        // leaves the rest queued. With "a", error 5 and "b" queued and most 3, it returns 2, the
        // second entry is -1 with error 5, and "b" remains.
        if (entry.length < 0) break;
    }
    return count > 0 ? count : PLAT_TIMED_OUT;
}
void plat_close(PlatSocket) {}
int plat_parse_ipv4(const char*, uint32_t* address) {
    *address = 0x0100007F;
    return 0;
}
int plat_resolve_ipv4(const char*, uint32_t*) {
    return -1;
}
// Never reports a socket as readable.
int plat_wait_readable(const PlatSocket*, int count, bool* ready, int) {
    for (int i = 0; i < count; ++i) ready[i] = false;
    return 0;
}
void plat_wake_main() {}
int plat_last_error() {
    return last_error;
}
const char* plat_error_text(int code) {
    // Kept per thread, so the returned text stays valid until the same thread calls again. Any
    // other code gives "error N\n".
    thread_local char text[128];
    if (code == PLAT_NOT_A_FILE) return "Not a regular file\n";
    if (code == PLAT_PATH_MTU) return "Message too long for the path (fragmentation needed)\n";
    std::snprintf(text, sizeof text, "error %d\n", code);
    return text;
}

// ---- process
void plat_install_signal_handlers() {}
void plat_guard_std_streams() {}
void plat_exit(int code) {
    // Throws instead of ending the process, so a test can catch ExitCalled and check its code.
    throw fake::ExitCalled{code};
}
