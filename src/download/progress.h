// The progress line of a download: "\rBlock %d" in green on grey for every
// block, each followed by the resting colour.
//
// At tens of thousands of blocks a second, a console write per block would
// cost more than the block's own exchange. So the lines are collected and
// written together, every byte of every line in order, at most every
// PROGRESS_INTERVAL_MS (faster than the eye follows); any other output of
// the download flushes them first, so nothing is shown out of order.
#pragma once

#include <cstdint>

#include "download/download_state.h"

constexpr uint32_t PROGRESS_INTERVAL_MS = 20;

// The lines not yet shown are kept in a ProgressLines (download/download_state.h).
void progress_start(ProgressLines& lines); // a new transfer: its first line is shown at once
void progress_block(ProgressLines& lines, int block);
void progress_flush(ProgressLines& lines); // writes the lines not yet shown
