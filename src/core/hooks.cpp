/*
 * Defines the one CoreHooks record; serve_request stays null until the application fills it in.
 */
#include "core/hooks.h"

CoreHooks core_hooks = {nullptr};
