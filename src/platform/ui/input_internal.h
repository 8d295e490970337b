// Shared inside the input module's files (input, screendump).
#pragma once

#include "platform/ui/input.h"

// A null writer restores screendump_write_bmp.
void screendump_set_writer(ScreendumpWriter writer);
