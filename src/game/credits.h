// The credits and quotes roll: a text file scrolled up a black screen, over an
// optional centred picture, until it has passed or a key or click stops it.
#pragma once

#include <cstdint>

#include "world/art.h"

// file_name is looked up in the language's text folder ("credits.txt",
// "quotes.txt"); background an interface art or -1; swap_fonts 1 swaps the
// body and heading fonts (the quotes).
void credits_roll(const char* file_name, Fid background, int swap_fonts);

// One frame of the roll: the 640 x 480 background, then the scroll image over
// it (0 transparent), into a 640 x 480 buffer.
void credits_compose_frame(uint8_t* frame, const uint8_t* background, const uint8_t* scroll);
