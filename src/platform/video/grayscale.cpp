/*
 * Builds a 256-entry table that turns palette indexes into grey ones and applies it to pixel
 * areas. Entries outside the range built stay as they were, 0 at first.
 */
#include "platform/video/grayscale.h"

#include <algorithm>

#include "platform/video/color.h"

namespace {

uint8_t g_grey[256] = {};

}  // namespace

void grayscale_build_table(int32_t first, int32_t last) {
    if (first < 0 || last > 255 || first > last) return;
    for (int32_t a = first; a <= last; ++a) {
        int32_t rgb = color_index_to_rgb555(a);
        int32_t r = (rgb >> 10) & 31;
        int32_t g = (rgb >> 5) & 31;
        int32_t b = rgb & 31;
        int32_t high = std::max({r, g, b});
        int32_t low = std::min({r, g, b});
        // Grey depends on the strongest and weakest component alone: 31 and 0 give 31 × 240 / 510
        // = 14, and full white gives 29.
        auto grey = static_cast<int32_t>((high + low) * 240.0 / 510);
        g_grey[a] = color_rgb555_to_index((grey << 10) | (grey << 5) | grey);
    }
}

void grayscale_apply_rect(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = buffer + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t x = 0; x < width; ++x) row[x] = g_grey[row[x]];
    }
}

uint8_t grayscale_entry(uint8_t index) {
    return g_grey[index];
}
