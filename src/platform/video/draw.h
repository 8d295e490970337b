// Drawing primitives on 8-bit buffers of palette indexes with an explicit
// pitch (bytes per row). Nothing here clips: callers pass areas inside their
// buffers. Index 0 is transparent where transparency applies.
#pragma once

#include <cstdint>

// Copies a width × height block row by row (the two areas must not overlap).
void draw_blit(const uint8_t* source, int32_t width, int32_t height, int32_t source_pitch,
               uint8_t* destination, int32_t destination_pitch);
// As draw_blit; source bytes 0 are not written.
void draw_blit_trans(const uint8_t* source, int32_t width, int32_t height, int32_t source_pitch,
                     uint8_t* destination, int32_t destination_pitch);
// Nearest-pixel scaling with 16.16 steps; an empty source or destination draws nothing.
void draw_blit_scaled(const uint8_t* source, int32_t source_width, int32_t source_height,
                      int32_t source_pitch, uint8_t* destination, int32_t destination_width,
                      int32_t destination_height, int32_t destination_pitch);
void draw_blit_scaled_trans(const uint8_t* source, int32_t source_width, int32_t source_height,
                            int32_t source_pitch, uint8_t* destination, int32_t destination_width,
                            int32_t destination_height, int32_t destination_pitch);
void draw_fill_rect(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch, uint8_t colour);
// Lightens slightly: each pixel becomes its intensity-table entry at level 147.
void draw_shade_rect(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch);
// A line with both end points included.
void draw_segment(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  uint8_t colour);
// Rectangle outline.
void draw_box(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
              uint8_t colour);
// Top and left edges in colour_a, bottom and right edges in colour_b.
void draw_box_two_colour(uint8_t* buffer, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1, uint8_t colour_a, uint8_t colour_b);
// Outlines the non-zero pixels in place, never touching anything outside the area.
void draw_outline(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch, uint8_t colour);
