// The end of the process. No handler for Ctrl+C or Ctrl+Break is installed:
// the console handles both itself and ends the process at once.
#include <windows.h>

#include "platform/platform.h"

void plat_install_signal_handlers() {}

void plat_exit(int code) {
    plat_key_restore();
    ExitProcess(static_cast<UINT>(code));
}
