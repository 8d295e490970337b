// The light map: a light level for every hex of each elevation (0x10000 full
// light), the ambient level below which nothing is drawn darker, and the
// spreading of one object's light to the hexes around it with the shadows that
// walls and other objects cast.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

struct Object;

constexpr int32_t kLightFull = 0x10000;
constexpr int32_t kLightResetLevel = 655;
constexpr int32_t kLightAmbientMin = 0x4000;
constexpr int kLightMaxRadius = 8;
// Positions of one sextant of the spreading: 8 + 7 + ... + 1.
constexpr int kLightPositions = 36;

// Light map. Elevation 0..2 and tile 0..39999; out of range reads give 0 and
// changes do nothing.
int32_t light_get_tile(int elevation, int tile);  // capped at kLightFull
int32_t light_get_tile_raw(int elevation, int tile);
void light_add_tile(int elevation, int tile, int32_t amount);
void light_subtract_tile(int elevation, int tile, int32_t amount);
void light_reset();

// Ambient level, within 0x4000..0x10000.
int32_t light_ambient_level();
// level + 13107 per rank of the player's perk 9; redraws the map window when
// redraw is set and the level changed.
void light_ambient_set(int32_t level, bool redraw);

// Builds the tile offsets of the spreading positions for both column
// parities (the object system's start).
void light_build_offsets();
// Offset from the light's hex to position p of sextant d, for a light in a
// column of the given parity.
int light_position_offset(int parity, int sextant, int position);

// Adds (remove false) or takes away the object's light. rect, when given,
// receives the area whose look changed. 0; -1 when the object has no light to
// spread (null, intensity 0 or less, hidden, light off, not on a tile).
int obj_adjust_light(Object* obj, bool remove, Rect* rect);
// Resets the light map and adds the light of every object on the map.
void obj_relight_all();
