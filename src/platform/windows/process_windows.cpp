// The end of the process. No handler for Ctrl+C or Ctrl+Break is installed:
// the console handles both itself and ends the process at once.
#include <windows.h>

#include "platform/platform.h"

void plat_install_signal_handlers() {}

// A Windows process has no numbered streams that a later open could take.
void plat_guard_std_streams() {}

void plat_exit(int code) {
    plat_key_restore();
    ExitProcess(static_cast<UINT>(code));
}
