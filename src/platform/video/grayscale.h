// The grey remap: a palette index for each palette index, showing a screen in grey.
#pragma once

#include <cstdint>

// Fills entries first..last; nothing when first < 0, last > 255 or first > last.
void grayscale_build_table(int32_t first, int32_t last);
// Replaces every pixel of a width × height area by its grey-table entry.
void grayscale_apply_rect(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch);
// The grey-table entry of a palette index.
uint8_t grayscale_entry(uint8_t index);
