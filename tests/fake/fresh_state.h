// Everything the unit tests and fuzz targets share, back to its value at
// start in one call: the state record, the recording fake (keyboard closed,
// nothing sent, no replies queued), the key reader, and the hooks that
// connect the layers as the program connects them at start-up.
#pragma once

void fresh_state();
