// The two bounds of the command language that tests and fuzz targets change,
// in one record: how long a load command waits for the controller to ask for
// its file, and how many lines one script run carries out.
#pragma once

#include <cstdint>

struct CommandLimits {
    int32_t load_request_wait_ms; // 10 s
    int32_t script_line_limit;    // 0: no limit (a fuzz target bounds it)
};

extern CommandLimits command_limits;

// Back to the program's own values.
void reset_command_limits();
