// How the last transfer ended: one record, filled by the download as it
// goes, read for the failure line on the console, the one-line summary for
// machines and the exit code of an unattended run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/term_state.h"

enum class TransferEnd : int {
    none,          // no transfer has ended yet
    ok,            // the last packet was acknowledged
    naks,          // three NAKs to one packet
    wrong_answer,  // a byte other than ACK or NAK
    no_reply,      // nothing came within the reply wait
    receive_error, // the receive on the link failed
    link_dropped,  // an empty datagram in place of the answer
    ended_early,   // the file gave fewer bytes than announced
    cannot_open,   // the file could not be opened (nothing of it was sent)
    too_large,     // 2 GiB or more
};

struct TransferResult {
    TransferEnd end;
    char file[FILE_NAME_SIZE];
    uint32_t size;
    int32_t blocks;      // the counted blocks
    int32_t block;       // the packet it ended at: 0 is the information packet
    int32_t answer;      // wrong_answer: the byte the controller answered
    int32_t error;       // receive_error: the system's error number
    uint32_t elapsed_ms; // from the information packet to the end
};

extern TransferResult transfer_result;

// A new transfer of `file`: everything else back to zero.
void begin_transfer_result(const char* file);

// Why it failed, in words ("three NAKs at block 2 of 4"); empty for ok.
size_t describe_transfer_end(const TransferResult& result, char* text, size_t capacity);
