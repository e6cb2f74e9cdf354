// Which names a Windows path opens a device by: pure logic over the text, so
// that it is tested on every system.
#pragma once

// Whether the path names a device rather than a file or a directory: a path
// into the device namespace ("\\.\" or "\\?\", with either slash), or a
// reserved device name as its last part, in any case, with or without an
// extension, blanks or a colon after it (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0..COM9, LPT0..LPT9, and COM and LPT with the superscript
// digits 1, 2 and 3 of the ANSI code page). Such a name means the same
// device in every directory; opening it may act on the device or wait for
// it for ever.
bool windows_device_name(const char* path);
