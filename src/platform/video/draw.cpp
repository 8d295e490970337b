/*
 * Draws into 8-bit pixel buffers described by a start address and a pitch, the distance in bytes
 * from one row to the next. It covers plain, transparent and scaled copies, fills, shading, lines,
 * boxes and outlines, with index 0 as the transparent colour where transparency applies. Nothing
 * here clips: the caller must keep every coordinate inside the buffer. The only outside data is
 * the intensity table used for shading, so a colour table has to be loaded before that gives
 * useful results.
 */
#include "platform/video/draw.h"

#include <cstdlib>
#include <cstring>

#include "platform/video/color.h"

namespace {

// Levels above 128 lean towards white, so this one lightens. In a computed intensity table a
// five-bit component of 10 becomes 10 + 21 × 19 / 128 = 13.
constexpr int32_t kShadeLevel = 147;

uint8_t* row_at(uint8_t* buffer, int32_t pitch, int32_t y) {
    // The pitch is widened before the multiplication, so the offset is worked out at pointer width
    // and not in 32 bits.
    return buffer + static_cast<ptrdiff_t>(pitch) * y;
}

const uint8_t* row_at(const uint8_t* buffer, int32_t pitch, int32_t y) {
    return buffer + static_cast<ptrdiff_t>(pitch) * y;
}

using Bytes16 = uint8_t __attribute__((vector_size(16)));

// Copies one short row in 16-byte pieces, the last piece overlapping the one
// before it (a library call per row costs more than the copy itself for
// sprite-sized rows).
void copy_row(const uint8_t* in, uint8_t* out, int32_t width) {
    // Below 16 bytes the overlapping last piece would start before the row, so these widths are
    // copied byte by byte.
    if (width < 16) {
        for (int32_t x = 0; x < width; ++x) out[x] = in[x];
        return;
    }
    Bytes16 piece;
    // The strict comparison leaves 1 to 16 bytes for the last piece, which ends exactly at the
    // row's end. Width 40 copies pieces at 0, 16 and 24; width 16 skips the loop and copies one
    // piece at 0.
    for (int32_t x = 0; x + 16 < width; x += 16) {
        // Going through memcpy allows any alignment of the two rows.
        std::memcpy(&piece, in + x, 16);
        std::memcpy(out + x, &piece, 16);
    }
    std::memcpy(&piece, in + width - 16, 16);
    std::memcpy(out + width - 16, &piece, 16);
}

// Copies the non-zero bytes of one row, 16 at a time: each destination byte
// keeps its value where the source byte is 0.
void copy_row_trans(const uint8_t* in, uint8_t* out, int32_t width) {
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        Bytes16 source;
        Bytes16 destination;
        std::memcpy(&source, in + x, 16);
        std::memcpy(&destination, out + x, 16);
        auto keep = (Bytes16)(source == 0);  // all ones where the source is 0
        destination = (destination & keep) | (source & ~keep);
        // All 16 bytes are written back, including those that keep their old value.
        std::memcpy(out + x, &destination, 16);
    }
    // The last 0 to 15 pixels are done singly; width 40 takes two pieces and then 8 pixels.
    for (; x < width; ++x) {
        if (in[x] != 0) out[x] = in[x];
    }
}

// Source pixel (i, j) fills destination columns (i × step x) >> 16 up to
// ((i + 1) × step x) >> 16 and rows likewise, steps in 16.16 fixed point.
template <bool kTransparent>
void blit_scaled(const uint8_t* source, int32_t sw, int32_t sh, int32_t source_pitch,
                 uint8_t* destination, int32_t dw, int32_t dh, int32_t destination_pitch) {
    // Empty sizes must leave here, since the source sizes are divisors below.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // Widened to 64 bits because a width of 32768 or more shifted by 16 would overflow 32. Two
    // pixels stretched to five give a step of 2.5, filling columns 0..1 and 2..4. Four shrunk to
    // two give 0.5: pixels 0 and 2 get empty ranges and only 1 and 3 are drawn.
    int64_t step_x = (int64_t{dw} << 16) / sw;
    int64_t step_y = (int64_t{dh} << 16) / sh;
    for (int32_t j = 0; j < sh; ++j) {
        auto top = static_cast<int32_t>((j * step_y) >> 16);
        auto bottom = static_cast<int32_t>(((j + 1) * step_y) >> 16);
        const uint8_t* in = row_at(source, source_pitch, j);
        // When shrinking, top can equal bottom, and that source row is then dropped.
        for (int32_t y = top; y < bottom; ++y) {
            uint8_t* out = row_at(destination, destination_pitch, y);
            for (int32_t i = 0; i < sw; ++i) {
                uint8_t pixel = in[i];
                // kTransparent is fixed at compile time, so the opaque copy carries no test per
                // pixel.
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
    if (width <= 0 || height <= 0) return;
    // With no gap between rows on either side the whole block is one run of bytes. The buffers
    // must not overlap, here or in the row copies below.
    if (source_pitch == width && destination_pitch == width) {
        std::memcpy(destination, source, static_cast<size_t>(width) * static_cast<size_t>(height));
        return;
    }
    constexpr int32_t kLongRow = 256;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = row_at(source, source_pitch, y);
        uint8_t* out = row_at(destination, destination_pitch, y);
        // From 256 bytes up the library copy is used; shorter rows go through copy_row, where the
        // call would cost more than the copying.
        if (width >= kLongRow) {
            std::memcpy(out, in, static_cast<size_t>(width));
        } else {
            copy_row(in, out, width);
        }
    }
}

// Takes the same parameters as draw_blit, and both fit WindowBlitProc.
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
    // A negative width would turn into a huge count when cast to size_t.
    if (width <= 0) return;
    for (int32_t y = 0; y < height; ++y) {
        std::memset(row_at(buffer, pitch, y), colour, static_cast<size_t>(width));
    }
}

void draw_shade_rect(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch) {
    const uint8_t* intensity = color_intensity_table();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = row_at(buffer, pitch, y);
        // The pixel's own index picks the table row, and the result replaces it in place, so
        // shading the same area twice lightens it twice.
        for (int32_t x = 0; x < width; ++x) row[x] = intensity[row[x] * 256 + kShadeLevel];
    }
}

// Steps along the longer axis one pixel at a time and lets an error term decide when to move along
// the shorter one. Both end points are drawn, and equal end points give a single pixel.
void draw_segment(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  uint8_t colour) {
    int32_t dx = std::abs(x1 - x0);
    int32_t dy = std::abs(y1 - y0);
    int32_t step_x = x0 < x1 ? 1 : -1;
    int32_t step_y = y0 < y1 ? 1 : -1;
    int32_t x = x0;
    int32_t y = y0;
    if (dx >= dy) {
        // From (0, 0) to (4, 2) the error starts at 0 and alternates between 4 and 0, giving (0,
        // 0), (1, 0), (2, 1), (3, 1), (4, 2).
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
    // The steep case is the same with the axes swapped: one pixel in each row.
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

void draw_box_two_colour(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1, uint8_t colour_a, uint8_t colour_b) {
    draw_segment(buffer, pitch, x0, y0, x1, y0, colour_a);
    draw_segment(buffer, pitch, x0, y0, x0, y1, colour_a);
    // Drawn after the top and left sides, so colour_b takes the top-right, bottom-left and
    // bottom-right corners and colour_a keeps only the top-left. x1 and y1 belong to the box.
    draw_segment(buffer, pitch, x0, y1, x1, y1, colour_b);
    draw_segment(buffer, pitch, x1, y0, x1, y1, colour_b);
}

void draw_outline(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch, uint8_t colour) {
    // Rows: the pixel left of each run and the first zero pixel after it.
    for (int32_t y = 1; y < height - 1; ++y) {
        // The first and last rows are left out of this pass. A row 0 0 5 5 0 0 becomes 0 c 5 5 c
        // 0, with c the outline colour.
        uint8_t* row = row_at(buffer, pitch, y);
        bool inside = false;
        for (int32_t x = 0; x < width; ++x) {
            if (!inside && row[x] != 0) {
                // A run in the first column has no pixel before it in this row.
                if (x > 0) row[x - 1] = colour;
                inside = true;
            } else if (inside && row[x] == 0) {
                // The scan has already reached this pixel and moves on, so the mark is not taken
                // for the start of a new run.
                row[x] = colour;
                inside = false;
            }
        }
    }
    // Columns, seeing the marks of the rows: the pixel above each run and the
    // first zero pixel below it.
    for (int32_t x = 0; x < width; ++x) {
        // Because marks from the row pass count as part of a run, corners are filled as well: a
        // single pixel away from the edges ends up inside a full 3 × 3 ring. A run that reaches
        // the last row gets no mark below it.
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
