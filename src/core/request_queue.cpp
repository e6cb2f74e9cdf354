#include "core/request_queue.h"

#include <cstring>

bool is_armed(RequestKind kind) {
    return kind != RequestKind::typed_name;
}

uint32_t DownloadRequests::push(const DownloadRequest& request) {
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ == CAPACITY) return 0;
    DownloadRequest& slot = at(count_);
    slot = request;
    slot.name[FILE_NAME_SIZE - 1] = 0;
    slot.command[REQUEST_COMMAND_SIZE - 1] = 0;
    slot.command_sent = false;
    slot.id = ++last_id_;
    ++count_;
    return slot.id;
}

bool DownloadRequests::take_due_command(char* command) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Not while a transfer runs: the controller is asked for the next
        // file once the last one has been sent.
        if (count_ == 0 || running_ != 0) return false;
        DownloadRequest& head = at(0);
        if (!is_armed(head.kind) || head.command_sent) return false;
        head.command_sent = true;
        head.sent_at = std::chrono::steady_clock::now();
        std::memcpy(command, head.command, REQUEST_COMMAND_SIZE);
    }
    changed_.notify_all(); // a load command's wait for the '!' starts now
    return true;
}

int DownloadRequests::find(uint32_t id) const {
    for (int i = 0; i < count_; ++i)
        if (at(i).id == id) return i;
    return -1;
}

// Removes the request at queue position `index` (the lock held), keeping
// the order of the others.
void DownloadRequests::take_at(int index, DownloadRequest* taken) {
    if (taken) *taken = at(index);
    for (int i = index; i + 1 < count_; ++i) at(i) = at(i + 1);
    --count_;
    if (count_ == 0) head_ = 0;
}

LoadWaitEnd DownloadRequests::wait_for_load(uint32_t id, int32_t start_wait_ms) {
    const auto bound = std::chrono::milliseconds(start_wait_ms > 0 ? start_wait_ms : 0);
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        if (quitting_) return LoadWaitEnd::quitting;
        int index = find(id);
        if (index < 0) break; // taken by the service loop
        const DownloadRequest& r = at(index);
        if (r.command_sent) {
            auto deadline = r.sent_at + bound;
            if (std::chrono::steady_clock::now() >= deadline) {
                take_at(index, nullptr);
                guard.unlock();
                changed_.notify_all();
                return LoadWaitEnd::withdrawn;
            }
            changed_.wait_until(guard, deadline);
        } else {
            changed_.wait(guard);
        }
    }
    changed_.wait(guard, [&] { return quitting_ || running_ != id; });
    return running_ == id ? LoadWaitEnd::quitting : LoadWaitEnd::served;
}

uint32_t DownloadRequests::answerable() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ == 0 || running_ != 0) return 0;
    const DownloadRequest& head = at(0);
    return is_armed(head.kind) && head.command_sent ? head.id : 0;
}

bool DownloadRequests::take_head(uint32_t id, DownloadRequest* taken) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == 0 || running_ != 0 || at(0).id != id) return false;
        if (is_armed(at(0).kind) && !at(0).command_sent) return false; // not asked for yet
        running_ = id;
        take_at(0, taken);
    }
    changed_.notify_all();
    return true;
}

bool DownloadRequests::take_typed(DownloadRequest* taken) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == 0 || running_ != 0 || is_armed(at(0).kind)) return false;
        running_ = at(0).id;
        take_at(0, taken);
    }
    changed_.notify_all();
    return true;
}

bool DownloadRequests::typed_at_head() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_ > 0 && running_ == 0 && !is_armed(at(0).kind);
}

bool DownloadRequests::take_overdue(DownloadRequest* taken) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == 0 || running_ != 0) return false;
        const DownloadRequest& head = at(0);
        if (!is_armed(head.kind) || head.kind == RequestKind::load || !head.command_sent)
            return false;
        if (std::chrono::steady_clock::now() - head.sent_at <
            std::chrono::milliseconds(ANSWER_WAIT_MS))
            return false;
        take_at(0, taken);
    }
    changed_.notify_all();
    return true;
}

int DownloadRequests::ms_until_overdue() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ == 0 || running_ != 0) return -1;
    const DownloadRequest& head = at(0);
    if (!is_armed(head.kind) || head.kind == RequestKind::load || !head.command_sent) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        head.sent_at + std::chrono::milliseconds(ANSWER_WAIT_MS) -
        std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) + 1 : 0;
}

void DownloadRequests::served(uint32_t id) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (running_ == id) running_ = 0;
    }
    changed_.notify_all();
}

bool DownloadRequests::take_any(DownloadRequest* taken) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == 0) return false;
        take_at(0, taken);
    }
    changed_.notify_all();
    return true;
}

bool DownloadRequests::busy() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_ > 0 || running_ != 0;
}

bool DownloadRequests::armed_waiting() const {
    std::lock_guard<std::mutex> guard(lock_);
    for (int i = 0; i < count_; ++i)
        if (is_armed(at(i).kind)) return true;
    return false;
}

void DownloadRequests::wake_all() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        quitting_ = true;
    }
    changed_.notify_all();
}
