/*
 * Resets the recording fake first, then the key reader.
 */
#include "fresh_process.h"

#include "fake_platform.h"
#include "keyboard/key_reader.h"

void fresh_process() {
    fake::reset();
    init_key_input();
}
