/*
 * Implements the fixed ring of download requests that the key thread fills and the service loop
 * drains. Each public member takes lock_, and each change to the queue is followed by notify_all
 * on changed_, which is what wakes wait_for_load. A request enters at the tail (push) or at the
 * head (push_front). At the head, an armed request has its command handed out by take_due_command
 * and is later taken by take_answered, once a datagram received after sent_at carries its '!'. An
 * Alt+E request is taken by take_typed_name instead. running_ holds the taken request's id until
 * served clears it; while it is nonzero no command goes out, and neither take_answered nor
 * take_typed_name takes another.
 */
#include "core/request_queue.h"

#include <cstring>

// Every kind but typed_name is armed: it has a command to send and is answered by a '!'.
bool waits_for_trigger(RequestKind kind) {
    return kind != RequestKind::typed_name;
}

namespace {

// Two requests count as one only when both are hot-key requests with the same follow-up and the
// same command; series, load and typed-name requests never merge.
bool same_hot_key(const DownloadRequest& a, const DownloadRequest& b) {
    return a.kind == RequestKind::hot_key && b.kind == RequestKind::hot_key && a.after == b.after &&
           std::strcmp(a.command, b.command) == 0;
}

// A new request in its slot: its texts cut to size, its command not sent,
// asked for now.
void fill_slot(DownloadRequest& slot, const DownloadRequest& request, uint32_t id) {
    slot = request;
    // The last byte of name and command is forced to NUL after the copy, so an unterminated text
    // from the caller still ends inside the slot; a full 120-byte name keeps 119 characters.
    slot.name[FILE_NAME_SIZE - 1] = 0;
    slot.command[REQUEST_COMMAND_SIZE - 1] = 0;
    // Both flags start false, so the command is due as soon as the request reaches the head, and
    // sent_at is set on its first send.
    slot.command_sent = slot.ever_sent = false;
    slot.asked_at = RequestClock::now();
    slot.id = id;
}

} // namespace

PushResult DownloadRequests::push(const DownloadRequest& request, uint32_t* id) {
    PushResult result = PushResult::added;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (quitting_) return PushResult::quitting;
        // Only the head is compared. Once take_answered has removed it, the same key queues a
        // fresh request.
        if (count_ > 0 && same_hot_key(at(0), request)) {
            // Its command went out and nothing answered it (lost, or the
            // controller was not ready): it goes again (when it has not gone
            // out yet, it goes once), and one request stays one transfer.
            at(0).command_sent = false;
            *id = at(0).id;
            result = PushResult::resent;
        } else {
            // Fullness is checked only on the adding branch, so a resend still succeeds when all
            // 16 slots are taken.
            if (count_ == CAPACITY) return PushResult::full;
            // last_id_ starts at 0 and is pre-incremented, so ids rise from 1 and 0 stays free to
            // mean none in running_.
            fill_slot(at(count_), request, *id = ++last_id_);
            ++count_;
        }
    }
    changed_.notify_all();
    return result;
}

bool DownloadRequests::push_front(const DownloadRequest& request, uint32_t* id) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (quitting_ || count_ == CAPACITY) return false;
        // head_ steps back one slot modulo CAPACITY so that at(0) names the new slot; with head_
        // at 0 it becomes 15.
        head_ = (head_ + CAPACITY - 1) % CAPACITY;
        ++count_;
        fill_slot(at(0), request, *id = ++last_id_);
    }
    changed_.notify_all();
    return true;
}

bool DownloadRequests::command_due() const {
    std::lock_guard<std::mutex> guard(lock_);
    return !quitting_ && count_ > 0 && running_ == 0 && waits_for_trigger(at(0).kind) &&
           !at(0).command_sent;
}

// command_sent is set before the caller sends, so a second call returns false until push marks the
// command due again. ever_sent keeps sent_at at the first send, so a '!' arriving after the first
// send still answers after a resend.
bool DownloadRequests::take_due_command(char* command) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Not while a transfer runs (the controller is asked for the next
        // file once the last one has been sent), and not once quitting.
        if (quitting_ || count_ == 0 || running_ != 0) return false;
        DownloadRequest& head = at(0);
        if (!waits_for_trigger(head.kind) || head.command_sent) return false;
        head.command_sent = true;
        if (!head.ever_sent) {
            head.ever_sent = true;
            head.sent_at = RequestClock::now();
        }
        // The whole 8-byte array is copied, its NUL included, so `command` must hold
        // REQUEST_COMMAND_SIZE bytes.
        std::memcpy(command, head.command, REQUEST_COMMAND_SIZE);
    }
    changed_.notify_all();
    return true;
}

// Returns a queue position (0 is the head), not a slot index; callers hold lock_.
int DownloadRequests::find(uint32_t id) const {
    for (int i = 0; i < count_; ++i)
        if (at(i).id == id) return i;
    return -1;
}

// Removes the request at queue position `index` (the lock held), keeping
// the order of the others.
void DownloadRequests::take_at(int index, DownloadRequest* taken) {
    if (taken) *taken = at(index);
    // Later entries shift down one position rather than moving head_, which keeps the order.
    // Removing position 0 of 3 copies positions 1 and 2 into 0 and 1.
    for (int i = index; i + 1 < count_; ++i) at(i) = at(i + 1);
    --count_;
    // An emptied queue starts again at slot 0.
    if (count_ == 0) head_ = 0;
}

bool DownloadRequests::head_unanswered() const {
    return count_ > 0 && waits_for_trigger(at(0).kind);
}

bool DownloadRequests::awaits(RequestClock::time_point arrived) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (quitting_ || !head_unanswered() || running_ != 0) return false;
    const DownloadRequest& head = at(0);
    // The comparison is strict: a datagram received at or before the moment of the send is not
    // awaited.
    return head.ever_sent && head.sent_at < arrived;
}

bool DownloadRequests::take_answered(RequestClock::time_point arrived, DownloadRequest* taken) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (quitting_ || !head_unanswered() || running_ != 0) return false;
        const DownloadRequest& head = at(0);
        // This is the same test as awaits, made under the same lock as the removal, so the head
        // cannot change between the test and the take.
        if (!head.ever_sent || !(head.sent_at < arrived)) return false;
        // running_ is set before the request leaves the queue, so wait_for_load, no longer finding
        // the id, goes on to wait for the transfer.
        running_ = head.id;
        take_at(0, taken);
    }
    changed_.notify_all();
    return true;
}

bool DownloadRequests::take_typed_name(DownloadRequest* taken) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Unlike take_answered, quitting_ is not tested here, and neither a sent command nor a '!'
        // is needed.
        if (count_ == 0 || running_ != 0 || waits_for_trigger(at(0).kind)) return false;
        running_ = at(0).id;
        take_at(0, taken);
    }
    changed_.notify_all();
    return true;
}

bool DownloadRequests::typed_name_at_head() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_ > 0 && running_ == 0 && !waits_for_trigger(at(0).kind);
}

LoadWaitEnd DownloadRequests::wait_for_load(uint32_t id, int32_t bound_ms, int32_t slice_ms) {
    // A bound of zero or less makes the deadline asked_at itself, so a request not yet taken is
    // withdrawn on the first pass.
    const auto bound = std::chrono::milliseconds(bound_ms > 0 ? bound_ms : 0);
    // slice_end is fixed once at entry. Each wait below ends by it at the latest and returns
    // waiting, so the caller can look at keys and call again.
    const auto slice_end = RequestClock::now() + std::chrono::milliseconds(slice_ms);
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        int index = find(id);
        // A missing id ends the first loop; the second loop then waits only while running_ still
        // names this id.
        if (index < 0) break; // taken by the service loop
        if (quitting_) return LoadWaitEnd::quitting;
        auto deadline = at(index).asked_at + bound;
        auto now = RequestClock::now();
        if (now >= deadline) {
            take_at(index, nullptr);
            // The lock is released before notify_all, so woken waiters do not block on it at once.
            guard.unlock();
            changed_.notify_all();
            return LoadWaitEnd::withdrawn;
        }
        if (now >= slice_end) return LoadWaitEnd::waiting;
        // Sleeps until the sooner of the deadline and the slice end; any notify_all wakes it early
        // to look again.
        changed_.wait_until(guard, deadline < slice_end ? deadline : slice_end);
    }
    // A transfer under way is waited for also when the program is quitting:
    // the service loop ends it before the program ends.
    while (running_ == id) {
        // A timeout with running_ still set returns waiting. A wakeup after served, or a timeout
        // after served cleared it, leaves the loop and reports served.
        if (changed_.wait_until(guard, slice_end) == std::cv_status::timeout && running_ == id)
            return LoadWaitEnd::waiting;
    }
    return LoadWaitEnd::served;
}

bool DownloadRequests::withdraw(uint32_t id, DownloadRequest* taken) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        int index = find(id);
        if (index < 0) return false;
        take_at(index, taken);
    }
    changed_.notify_all();
    return true;
}

bool DownloadRequests::withdraw_head(DownloadRequest* taken) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!head_unanswered()) return false;
        take_at(0, taken);
    }
    changed_.notify_all();
    return true;
}

bool DownloadRequests::unanswered_head(DownloadRequest* head) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (!head_unanswered()) return false;
    *head = at(0);
    return true;
}

bool DownloadRequests::take_overdue(int32_t bound_ms, DownloadRequest* taken) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto now = RequestClock::now();
        int index = -1;
        // Takes the first request in queue order that has reached the bound. Load requests are
        // skipped because wait_for_load keeps their bound, and typed-name requests are skipped
        // too.
        for (int i = 0; i < count_ && index < 0; ++i)
            if (waits_for_trigger(at(i).kind) && at(i).kind != RequestKind::load &&
                now - at(i).asked_at >= std::chrono::milliseconds(bound_ms))
                index = i;
        if (index < 0) return false;
        take_at(index, taken);
    }
    changed_.notify_all();
    return true;
}

int DownloadRequests::ms_until_overdue(int32_t bound_ms) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto now = RequestClock::now();
    int soonest = -1;
    for (int i = 0; i < count_; ++i) {
        if (!waits_for_trigger(at(i).kind) || at(i).kind == RequestKind::load) continue;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            at(i).asked_at + std::chrono::milliseconds(bound_ms) - now);
        // A positive remainder is rounded up by one millisecond, so a caller sleeping this long
        // finds the request overdue. For example, 2.4 ms left truncates to 2 and is returned as 3;
        // zero or a time already past gives 0.
        int ms = left.count() > 0 ? static_cast<int>(left.count()) + 1 : 0;
        if (soonest < 0 || ms < soonest) soonest = ms;
    }
    return soonest;
}

void DownloadRequests::served(uint32_t id) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only the running id clears running_; a call for another id changes nothing but still
        // wakes the waiters.
        if (running_ == id) running_ = 0;
    }
    changed_.notify_all();
}

bool DownloadRequests::take_any(DownloadRequest* taken) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Ignores running_ and quitting_ and takes the head whatever its kind.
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

// Every queued entry is checked, not only the head.
bool DownloadRequests::armed_waiting() const {
    std::lock_guard<std::mutex> guard(lock_);
    for (int i = 0; i < count_; ++i)
        if (waits_for_trigger(at(i).kind)) return true;
    return false;
}

bool DownloadRequests::quitting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return quitting_;
}

void DownloadRequests::begin_quitting() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        quitting_ = true;
    }
    changed_.notify_all();
}
