// How the last transfer ended: the record is filled by the download as it
// goes, and read for the failure line on the console, the one-line summary
// for machines and the exit code of an unattended run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "download/download_state.h"

// TransferEnd and TransferResult are in download/download_state.h, held by the
// main thread's DownloadState.

// A new transfer of `file`: everything else back to zero.
void begin_transfer_result(TransferResult& result, const char* file);

// Why it failed, in words ("three NAKs at block 2 of 4"); empty for ok.
size_t describe_transfer_end(const TransferResult& result, char* text, size_t capacity);
