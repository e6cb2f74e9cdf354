#include "link.h"

#include <cstdio>

namespace {

// Sends to `to`, or on the connection when `to` is null.
bool send_one(int fd, const sockaddr_in* to, const void* bytes, size_t length) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (os_send(fd, to, bytes, length) >= 0) return true;
        // On a connection, an earlier datagram's "port unreachable" comes
        // back as the error of this send, which did not go out yet.
        NetFailure why = os_net_failure();
        if (why == NetFailure::interrupted || (!to && why == NetFailure::refused)) continue;
        if (why != NetFailure::nothing) {
            std::fprintf(stderr, "tavrel-sim: sendto: %s\n", os_net_error_text().c_str());
            return false;
        }
        os_wait_writable(fd, 10);
    }
    std::fprintf(stderr, "tavrel-sim: sendto: socket stays full\n");
    return false;
}

} // namespace

bool send_datagram(int fd, const sockaddr_in& to, const void* bytes, size_t length) {
    return send_one(fd, &to, bytes, length);
}

bool send_connected(int fd, const void* bytes, size_t length) {
    return send_one(fd, nullptr, bytes, length);
}

void Outbox::send(int fd, const sockaddr_in& to, std::string bytes, long delay_ms) {
    if (queue_.empty() && delay_ms <= 0) {
        send_datagram(fd, to, bytes.data(), bytes.size());
        return;
    }
    auto due = Clock::now() + std::chrono::milliseconds(delay_ms);
    queue_.push_back(Item{due, fd, to, std::move(bytes)});
}

int Outbox::flush_due() {
    while (!queue_.empty()) {
        auto now = Clock::now();
        Item& head = queue_.front();
        if (head.due > now) {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(head.due - now);
            return static_cast<int>(wait.count()) + 1;
        }
        send_datagram(head.fd, head.to, head.bytes.data(), head.bytes.size());
        queue_.pop_front();
    }
    return -1;
}
