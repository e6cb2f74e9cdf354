// Everything the unit tests and fuzz targets share, back to its value at
// start in one call: the state records and the run mode, the recording fake (keyboard closed,
// nothing sent, no replies queued), the key reader, the hooks that connect
// the layers as the program connects them at start-up, a fresh link (no
// sockets, no drop noted), the script tables and stop and the line being
// typed in line mode. (The download's record is fresh by construction.)
#pragma once

void fresh_state();
