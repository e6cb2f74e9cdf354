// The downloads the key thread asks for, on their way to the service loop,
// which owns every transfer. A request is a record of its own: what asked
// (a hot key, the series, a load command, Alt+E), the name when it was known
// at the asking, the command that makes the controller ask for the file, and
// what follows the transfer. Requests wait in one queue of fixed size (no
// allocation) and are served one at a time in the order asked, or refused
// with a line in words.
//
// The request at the head is the only one in play. An armed request (hot
// key, series, load command) has its command sent ("LOAD\r" ...) by the
// service loop when it comes to the head, after every datagram already
// waiting has been received; the first '!' of a datagram that arrived after
// that answers it (take_answered). A request of Alt+E at the head is served
// without a '!', at the top of the loop's pass, once the datagrams waiting
// (and those that follow within a short quiet time) have gone through the
// receive path. So the controller is never asked for a second file while another
// may still be answered, and a '!' never answers a command sent after its
// datagram came. An armed request waits for its '!' until it comes, until
// it is withdrawn (a key, a load command's bound, an unattended run's bound)
// or until the program ends; once the program is quitting, nothing more is
// asked for and no command goes out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/shared_records.h"

enum class RequestKind : uint8_t {
    hot_key,    // F8, F9, F10, Alt+F10: the program named by the settings
    series,     // Alt+F9: the entry series_index of the auto-download list
    load,       // a load command: name, and the command waits for its end
    typed_name, // Alt+E: name as typed (empty: asked for at the transfer)
};

enum class AfterTransfer : uint8_t {
    nothing,
    send_name, // F8: the file's name, a blank and each run parameter, CR
    send_runr, // F10: "runr", a blank and each run parameter, CR
};

constexpr int REQUEST_COMMAND_SIZE = 8; // "UPLOAD\r" and its terminator

using RequestClock = std::chrono::steady_clock;

struct DownloadRequest {
    uint32_t id = 0; // given by the queue, rising from 1
    RequestKind kind = RequestKind::hot_key;
    AfterTransfer after = AfterTransfer::nothing;
    int32_t series_index = 0;
    char command[REQUEST_COMMAND_SIZE] = {}; // what makes the controller ask (armed kinds)
    char name[FILE_NAME_SIZE] = {};
    RequestClock::time_point asked_at{}; // set by the queue when it is added
    // The command is due (again) once this is false; sent_at is when it
    // first went out: a '!' from then on answers it, also after a re-send.
    bool command_sent = false;
    bool ever_sent = false;
    RequestClock::time_point sent_at{};
};

bool waits_for_trigger(RequestKind kind);

// How a load command's wait for its own request ended.
enum class LoadWaitEnd : uint8_t {
    served,    // the transfer ran (whatever its outcome)
    withdrawn, // the bound passed before the controller asked: taken back unserved
    quitting,  // the program is ending
    waiting,   // neither yet: the slice given to the wait passed
};

// Why push did not add a request.
enum class PushResult : uint8_t {
    added,    // at the end of the queue
    resent,   // the same hot key is the unanswered head: its command goes again
    full,     // CAPACITY requests wait already
    quitting, // the program is ending: nothing more is asked for
};

class DownloadRequests {
  public:
    static constexpr int CAPACITY = 16;

    // Key thread. Adds the request at the end (its id in *id), or, when the
    // same hot key's request is the head and unanswered, marks the head's
    // command due again instead of queuing a copy. The service loop sends
    // what is due (take_due_command).
    PushResult push(const DownloadRequest& request, uint32_t* id);
    // Main thread, after a file of a series: the next file of the same
    // series takes the series' place at the head. False when quitting or
    // full (then *taken-like refusal is the caller's).
    bool push_front(const DownloadRequest& request, uint32_t* id);

    // Main thread: the head's command is due (armed, not sent since it came
    // to the head or was asked again, no transfer running, not quitting).
    bool command_due() const;
    // Main thread: the head's command when it is due: copied to `command`,
    // marked as sent. The caller sends it at once.
    bool take_due_command(char* command);

    // Main thread, the one rule for a '!': the head, when it is armed, its
    // command first went out before `arrived` (when the datagram holding the
    // '!' was received) and no transfer runs, is taken to be served now.
    bool take_answered(RequestClock::time_point arrived, DownloadRequest* taken);
    // Whether a datagram received at `arrived` is awaited by the head (its
    // text is then written plain, and its first '!' goes to take_answered).
    bool awaits(RequestClock::time_point arrived) const;

    // Takes the head when it is a request of Alt+E.
    bool take_typed_name(DownloadRequest* taken);
    bool typed_name_at_head() const;

    // Key thread: a load command waits for its request (id) to be served, at
    // most slice_ms at a time. Until the service loop takes it, bound_ms
    // counted from its asking; then it is taken back (withdrawn). Once
    // taken, the transfer is waited for to its end, also when quitting.
    LoadWaitEnd wait_for_load(uint32_t id, int32_t bound_ms, int32_t slice_ms);
    // Takes the request back when the service loop has not taken it yet.
    bool withdraw(uint32_t id, DownloadRequest* taken);
    // The head, when it waits for its '!' (armed, not taken): taken back.
    bool withdraw_head(DownloadRequest* taken);
    // The head, when it is armed and unanswered: a copy of it (its command
    // went out or waits for its turn). False when none.
    bool unanswered_head(DownloadRequest* head) const;

    // An unattended run's bound: an armed request (not a load command, which
    // keeps its own bound) asked bound_ms ago or more and not yet taken.
    bool take_overdue(int32_t bound_ms, DownloadRequest* taken);
    // Milliseconds until take_overdue may take one, -1 when never.
    int ms_until_overdue(int32_t bound_ms) const;

    // The request taken has been served; a load command waiting for it
    // goes on.
    void served(uint32_t id);
    // Takes any request still waiting (the program ends): false when none.
    bool take_any(DownloadRequest* taken);

    // Either side: a request waits or is being served.
    bool busy() const;
    // An armed request waits for its '!'.
    bool armed_waiting() const;
    bool quitting() const;

    // The program is quitting: nothing more is added, no command is due,
    // and every wait ends.
    void begin_quitting();

  private:
    void take_at(int index, DownloadRequest* taken);
    int find(uint32_t id) const;
    DownloadRequest& at(int index) { return slots_[(head_ + index) % CAPACITY]; }
    const DownloadRequest& at(int index) const { return slots_[(head_ + index) % CAPACITY]; }
    bool head_unanswered() const; // the lock held

    mutable std::mutex lock_;
    std::condition_variable changed_;
    DownloadRequest slots_[CAPACITY];
    int head_ = 0, count_ = 0;
    uint32_t last_id_ = 0;
    uint32_t running_ = 0; // the request being served, 0 when none
    bool quitting_ = false;
};
