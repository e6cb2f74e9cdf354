/*
 * Holds the one shared set of command limits; the reset puts back the 10 s load wait and unlimited
 * script lines.
 */
#include "commands/command_limits.h"

CommandLimits command_limits = {10000, 0};

void reset_command_limits() {
    command_limits = {10000, 0};
}
