// Turns the bytes a terminal sends for key presses into key codes.
//
// Pure logic over a small byte queue and a clock value passed in, so that it
// can be tested and fuzzed without a terminal. A lone ESC is a key of its own
// only when nothing follows it within ESC_WAIT_MS; an unfinished sequence that
// stops for that long is dropped whole.
#pragma once

#include <cstdint>

#include "keyboard/key_codes.h"

constexpr uint32_t ESC_WAIT_MS = 50;
constexpr int KEY_QUEUE_SIZE = 64;

struct KeyDecoder {
    unsigned char bytes[KEY_QUEUE_SIZE];
    int length;
    uint32_t last_arrival; // clock value of the newest bytes
    bool ended;            // the input has ended: decide at once
};

void key_decoder_reset(KeyDecoder* decoder);
// Room for more bytes, then adding them (no more than key_decoder_room).
int key_decoder_room(const KeyDecoder* decoder);
void key_decoder_feed(KeyDecoder* decoder, const unsigned char* bytes, int count, uint32_t now);
// Takes the next key code from the queue; 0 when none is complete yet.
// *wait_ms tells how long to wait for the queued bytes to be decided (-1:
// nothing is waiting to be decided).
KeyCode key_decoder_next(KeyDecoder* decoder, uint32_t now, int* wait_ms);
