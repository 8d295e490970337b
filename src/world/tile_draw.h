// Drawing the map window: every refresh redraws a rectangle in the fixed
// order floors, objects, roofs, then outlines, floating texts and off-grid
// objects, into the window's buffer, and blits it. Floors are lit with light
// interpolated between the hexes they cover; roofs get a see-through hole
// around the player, and the roof of the building the player stands in is
// hidden by a flood fill over its squares.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"
#include "world/art.h"

// Square words: floor art index and flags, roof art index and flags.
constexpr int32_t kSquareFloorIndexMask = 0xFFF;
constexpr int32_t kSquareFloorHidden = 0x1000;
constexpr int kSquareRoofShift = 16;
constexpr int32_t kSquareRoofHidden = 0x10000000;
constexpr int32_t kSquareRoofFillBarrier = 0x20000000;
// Art index 1 is the empty floor and no roof.
constexpr int kSquareEmptyIndex = 1;

// Floor light buffer: 80 levels per row; art pixel (x, y) of a floor frame
// uses entry (y + 2) * 80 + x.
constexpr int kFloorLightWidth = 80;
constexpr int kFloorLightRows = 38;

// The refresh procedures (one is chosen by tile_init).
void tile_refresh_game(const Rect* rect, int elevation);
void tile_refresh_mapper(const Rect* rect, int elevation);

// Draws the layers into the window's buffer without the blit: the rectangle
// is clipped to the window (clip receives it; false when nothing is left)
// and, with clear, filled with colour 0 first.
bool tile_draw_layers(const Rect* rect, int elevation, bool clear, Rect* clip);

bool tile_roofs_shown();
void tile_roof_visibility_fill(int column, int row, int elevation, bool show);
void tile_roof_hide_fill(int column, int row, int elevation);
void tile_roof_show_fill(int column, int row, int elevation);
// True when a visible roof covers the screen point with an opaque pixel.
bool tile_roof_pixel_at(int x, int y, int elevation);

// The layers.
void tile_draw_floors(const Rect* rect, int elevation);
void tile_draw_floor_tile(Fid fid, int x, int y, const Rect* rect);
void tile_draw_roofs(const Rect* rect, int elevation);
void tile_draw_roof_tile(Fid fid, int x, int y, const Rect* rect, int32_t light);

// Whether floors under uneven light may be lit with the processor's vector
// gathers where it has them (the default); returns the previous setting. Both
// ways give the same pixels.
bool tile_floor_vector_lookups(bool allowed);

// Floor cells under uneven light are lit whole and kept across refreshes
// (while their art, light and the intensity table stay as they were); this
// drops them all, to be lit again as they are drawn.
void tile_drop_lit_floors();
