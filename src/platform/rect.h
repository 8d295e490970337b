// Rectangles of the drawing primitives and the window manager.
#pragma once

#include <cstdint>

// Both corners inclusive: the right column and the bottom row belong to the
// rectangle. Empty when x1 < x0 or y1 < y0.
struct Rect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};
