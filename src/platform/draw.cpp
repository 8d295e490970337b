/*
 * Draws into 8-bit pixel buffers described by a start pointer and a pitch in bytes. Every routine
 * finds its rows through row_at and keeps no state between calls, so any order of calls works. In
 * the transparent copies a source byte of 0 leaves the destination as it is. Nothing is clipped
 * here: callers must pass sizes and coordinates that lie inside their buffers. Boxes are built
 * from segments, and segments from single plotted pixels.
 */
#include "platform/draw.h"

#include <cstdlib>
#include <cstring>

#include "platform/color.h"

namespace {

// Column taken from each 256-byte row of the intensity table; it must stay within 0 to 255, or the
// index would run into the next colour's row.
constexpr int32_t kShadeLevel = 147;

// The pitch is widened before the multiplication so that a large buffer cannot overflow 32 bits.
// With a pitch of 640, row 2 starts at byte 1280.
uint8_t* row_at(uint8_t* buffer, int32_t pitch, int32_t y) {
    return buffer + static_cast<ptrdiff_t>(pitch) * y;
}

const uint8_t* row_at(const uint8_t* buffer, int32_t pitch, int32_t y) {
    return buffer + static_cast<ptrdiff_t>(pitch) * y;
}

// Copies the non-zero bytes of one row; whole 8-byte groups without zeros are
// copied at once, all-zero groups skipped.
void copy_row_trans(const uint8_t* in, uint8_t* out, int32_t width) {
    constexpr uint64_t kLow = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t word;
        // Copying through memcpy lets the eight bytes start at any address; a direct 64-bit load
        // would need alignment.
        std::memcpy(&word, in + x, 8);
        if (word == 0) continue;
        // Is zero exactly when no byte of the word is zero. A byte 0x00 minus 1 borrows and leaves
        // its high bit set, while 0x41 gives 0x40 and leaves it clear; ~word discards bytes such
        // as 0x90 whose high bit was set already.
        if (((word - kLow) & ~word & kHigh) == 0) {
            std::memcpy(out + x, &word, 8);
            continue;
        }
        for (int32_t i = x; i < x + 8; ++i) {
            if (in[i] != 0) out[i] = in[i];
        }
    }
    // Handles the last width % 8 pixels: with a width of 19 the groups cover columns 0 to 15 and
    // this loop 16 to 18.
    for (; x < width; ++x) {
        if (in[x] != 0) out[x] = in[x];
    }
}

// Calls draw(source row, destination row) for every destination row that a
// source row fills, and gives per source column the destination columns.
template <bool kTransparent>
void blit_scaled(const uint8_t* source, int32_t sw, int32_t sh, int32_t source_pitch,
                 uint8_t* destination, int32_t dw, int32_t dh, int32_t destination_pitch) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // Destination pixels per source pixel in 16.16 fixed point. Two columns stretched to five give
    // 163840, or 2.5, so column 0 fills 0 to 1 and column 1 fills 2 to 4.
    int64_t step_x = (int64_t{dw} << 16) / sw;
    int64_t step_y = (int64_t{dh} << 16) / sh;
    for (int32_t j = 0; j < sh; ++j) {
        auto top = static_cast<int32_t>((j * step_y) >> 16);
        // Each row ends where the next begins, so rows neither overlap nor leave gaps between
        // them. When shrinking, top can equal bottom and the row is dropped: four rows into two
        // keep only rows 1 and 3.
        auto bottom = static_cast<int32_t>(((j + 1) * step_y) >> 16);
        const uint8_t* in = row_at(source, source_pitch, j);
        for (int32_t y = top; y < bottom; ++y) {
            uint8_t* out = row_at(destination, destination_pitch, y);
            for (int32_t i = 0; i < sw; ++i) {
                uint8_t pixel = in[i];
                if (kTransparent && pixel == 0) continue;
                auto left = static_cast<int32_t>((i * step_x) >> 16);
                auto right = static_cast<int32_t>(((i + 1) * step_x) >> 16);
                for (int32_t x = left; x < right; ++x) out[x] = pixel;
            }
        }
    }
}

void plot(uint8_t* buffer, int32_t pitch, int32_t x, int32_t y, uint8_t colour) {
    row_at(buffer, pitch, y)[x] = colour;
}

}  // namespace

void draw_blit(const uint8_t* source, int32_t width, int32_t height, int32_t source_pitch,
               uint8_t* destination, int32_t destination_pitch) {
    // A negative width would turn into a huge size_t in memcpy; a height of zero or less simply
    // runs no loop.
    if (width <= 0) return;
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(row_at(destination, destination_pitch, y), row_at(source, source_pitch, y),
                    static_cast<size_t>(width));
    }
}

void draw_blit_trans(const uint8_t* source, int32_t width, int32_t height, int32_t source_pitch,
                     uint8_t* destination, int32_t destination_pitch) {
    if (width <= 0) return;
    for (int32_t y = 0; y < height; ++y) {
        copy_row_trans(row_at(source, source_pitch, y), row_at(destination, destination_pitch, y),
                       width);
    }
}

void draw_blit_scaled(const uint8_t* source, int32_t source_width, int32_t source_height,
                      int32_t source_pitch, uint8_t* destination, int32_t destination_width,
                      int32_t destination_height, int32_t destination_pitch) {
    blit_scaled<false>(source, source_width, source_height, source_pitch, destination,
                       destination_width, destination_height, destination_pitch);
}

void draw_blit_scaled_trans(const uint8_t* source, int32_t source_width, int32_t source_height,
                            int32_t source_pitch, uint8_t* destination, int32_t destination_width,
                            int32_t destination_height, int32_t destination_pitch) {
    blit_scaled<true>(source, source_width, source_height, source_pitch, destination,
                      destination_width, destination_height, destination_pitch);
}

void draw_fill_rect(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch, uint8_t colour) {
    if (width <= 0) return;
    for (int32_t y = 0; y < height; ++y) {
        std::memset(row_at(buffer, pitch, y), colour, static_cast<size_t>(width));
    }
}

void draw_shade_rect(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch) {
    const uint8_t* intensity = color_intensity_table();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = row_at(buffer, pitch, y);
        // The table holds 256 bytes per colour, so pixel 3 becomes entry 3 * 256 + 147 = 915.
        // Pixels are replaced in place, and a second call shades the shaded result again.
        for (int32_t x = 0; x < width; ++x) row[x] = intensity[row[x] * 256 + kShadeLevel];
    }
}

void draw_segment(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  uint8_t colour) {
    int32_t dx = std::abs(x1 - x0);
    int32_t dy = std::abs(y1 - y0);
    int32_t step_x = x0 < x1 ? 1 : -1;
    int32_t step_y = y0 < y1 ? 1 : -1;
    int32_t x = x0;
    int32_t y = y0;
    if (dx >= dy) {
        // The error term is doubled to stay in integers. From (0,0) to (4,2) it starts at 0 and
        // plots (0,0), (1,0), (2,1), (3,1), (4,2); both ends are included, and equal ends plot one
        // pixel.
        int32_t error = 2 * dy - dx;
        for (int32_t i = 0; i <= dx; ++i, x += step_x) {
            plot(buffer, pitch, x, y, colour);
            if (error > 0) {
                y += step_y;
                error -= 2 * dx;
            }
            error += 2 * dy;
        }
        return;
    }
    // Steep lines swap the roles of the axes and plot one pixel per row, since stepping along x
    // would leave holes.
    int32_t error = 2 * dx - dy;
    for (int32_t i = 0; i <= dy; ++i, y += step_y) {
        plot(buffer, pitch, x, y, colour);
        if (error > 0) {
            x += step_x;
            error -= 2 * dy;
        }
        error += 2 * dx;
    }
}

void draw_box(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
              uint8_t colour) {
    draw_box_two_colour(buffer, pitch, x0, y0, x1, y1, colour, colour);
}

// The order decides the shared corners: the colour_b edges come last and overwrite two ends of the
// colour_a edges, so only the corner at (x0, y0) keeps colour_a.
void draw_box_two_colour(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1, uint8_t colour_a, uint8_t colour_b) {
    draw_segment(buffer, pitch, x0, y0, x1, y0, colour_a);
    draw_segment(buffer, pitch, x0, y0, x0, y1, colour_a);
    draw_segment(buffer, pitch, x0, y1, x1, y1, colour_b);
    draw_segment(buffer, pitch, x1, y0, x1, y1, colour_b);
}

void draw_outline(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch, uint8_t colour) {
    // Rows: the pixel left of each run and the first zero pixel after it.
    for (int32_t y = 1; y < height - 1; ++y) {
        // Marks zero pixels beside non-zero runs in place: 0 0 5 5 0 0 becomes 0 c 5 5 c 0. The
        // mark on the left lies behind the scan, so it cannot start a run of its own in this pass.
        uint8_t* row = row_at(buffer, pitch, y);
        bool inside = false;
        for (int32_t x = 0; x < width; ++x) {
            if (!inside && row[x] != 0) {
                // A run in the first column has no pixel before it in this row.
                if (x > 0) row[x - 1] = colour;
                inside = true;
            } else if (inside && row[x] == 0) {
                row[x] = colour;
                inside = false;
            }
        }
    }
    // Columns, seeing the marks of the rows: the pixel above each run and the
    // first zero pixel below it.
    for (int32_t x = 0; x < width; ++x) {
        // Starts afresh for each column, so a run that reaches the bottom edge does not carry over
        // into the next column.
        bool inside = false;
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* pixel = row_at(buffer, pitch, y) + x;
            if (!inside && *pixel != 0) {
                // A run in the first row has no pixel above it.
                if (y > 0) pixel[-static_cast<ptrdiff_t>(pitch)] = colour;
                inside = true;
            } else if (inside && *pixel == 0) {
                *pixel = colour;
                inside = false;
            }
        }
    }
}
