// What the unit tests and fuzz targets share outside the session, back to
// its value at start in one call: the recording fake (keyboard closed,
// nothing sent, no replies queued) and the key reader. The session itself
// is made new by each test (app/session.h).
#pragma once

void fresh_process();
