// The downloads the key thread asks for, on their way to the service loop,
// which owns every transfer. A request is a record of its own: what asked
// (a hot key, the series, a load command, Alt+E), the name when it was known
// at the asking, the command that makes the controller ask for the file, and
// what follows the transfer. Requests wait in one queue of fixed size (no
// allocation) and are served one at a time in the order asked, or refused
// with a line in words.
//
// The request at the head is the only one in play. An armed request (hot
// key, series, load command) has its command sent ("LOAD\r" ...) when it
// comes to the head, and the first '!' in a datagram that arrived after that
// answers it; a request of Alt+E at the head is served at once. So the
// controller is never asked for a second file while it is sending or taking
// one, and a '!' can never answer an arming made after its datagram came.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/term_state.h"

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

struct DownloadRequest {
    uint32_t id = 0; // given by the queue, rising from 1
    RequestKind kind = RequestKind::hot_key;
    AfterTransfer after = AfterTransfer::nothing;
    int32_t series_index = 0;
    char command[REQUEST_COMMAND_SIZE] = {}; // what makes the controller ask (armed kinds)
    char name[FILE_NAME_SIZE] = {};
    bool command_sent = false;
    std::chrono::steady_clock::time_point sent_at{};
};

bool is_armed(RequestKind kind);

// How a load command's wait for its own request ended.
enum class LoadWaitEnd : uint8_t {
    served,    // the transfer ran (whatever its outcome)
    withdrawn, // the controller did not ask in time: taken back unserved
    quitting,  // the program is ending
};

class DownloadRequests {
  public:
    static constexpr int CAPACITY = 16;
    // How long an armed hot key or series file waits for its '!' after its
    // command went out before the service loop refuses it.
    static constexpr int ANSWER_WAIT_MS = 10000;

    // Adds the request and returns its id, or 0 when the queue is full. When
    // it is the head, its command (if any) is due at once: see send_due.
    uint32_t push(const DownloadRequest& request);

    // The head's command when it has not gone out yet: copied to `command`
    // and marked as sent. Whoever changed the head sends it (send_due does
    // both).
    bool take_due_command(char* command);

    // Key thread: a load command waits for its request (id) to be served.
    // Once its command has gone out, at most start_wait_ms for the '!'; then
    // it is taken back (withdrawn), and the caller sends the next request's
    // command (send_due_command). Once taken, the transfer is waited for to
    // its end.
    LoadWaitEnd wait_for_load(uint32_t id, int32_t start_wait_ms);

    // The service loop. The head, when it is armed and its command went out
    // before now: what the first '!' of a datagram arriving now answers (its
    // id; 0 when none).
    uint32_t answerable() const;
    // Takes the head when its id is `id`, no transfer runs, and (armed) its
    // command went out.
    bool take_head(uint32_t id, DownloadRequest* taken);
    // Takes the head when it is a request of Alt+E.
    bool take_typed(DownloadRequest* taken);
    bool typed_at_head() const;
    // The head is armed and waited ANSWER_WAIT_MS for its '!' in vain (a
    // load command takes its own back): taken, to be refused.
    bool take_overdue(DownloadRequest* taken);
    // Milliseconds until take_overdue may take the head, -1 when never.
    int ms_until_overdue() const;
    // The request taken has been served; a load command waiting for it
    // goes on.
    void served(uint32_t id);
    // Takes any request still waiting (the program ends): false when none.
    bool take_any(DownloadRequest* taken);

    // Either side: a request waits or is being served.
    bool busy() const;
    // An armed request waits for its '!'.
    bool armed_waiting() const;

    // Ends every wait (the program is quitting).
    void wake_all();

  private:
    void take_at(int index, DownloadRequest* taken);
    int find(uint32_t id) const;
    DownloadRequest& at(int index) { return slots_[(head_ + index) % CAPACITY]; }
    const DownloadRequest& at(int index) const { return slots_[(head_ + index) % CAPACITY]; }

    mutable std::mutex lock_;
    std::condition_variable changed_;
    DownloadRequest slots_[CAPACITY];
    int head_ = 0, count_ = 0;
    uint32_t last_id_ = 0;
    uint32_t running_ = 0; // the request being served, 0 when none
    bool quitting_ = false;
};
