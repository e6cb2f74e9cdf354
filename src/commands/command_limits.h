// The two bounds of the command language that tests and fuzz targets change,
// in one record: how long a load command waits for the controller to ask for
// its file, and how many lines one script run carries out. Set before a run
// starts, read by the key thread.
#pragma once

#include <cstdint>

struct CommandLimits {
    int32_t load_request_wait_ms = 10000; // 10 s
    int32_t script_line_limit = 0;        // 0: no limit (a fuzz target bounds it)
};
