// The called-shot window: the target's picture with eight hit-location
// buttons, each labelled with the location's name for that kind of critter
// and the player's chance to hit it there. The player picks one or cancels.
#pragma once

#include <cstdint>

struct Object;

// Runs the window over the map view: 0 with the chosen location stored, -1
// when cancelled (Esc, the cancel button, a quit request) or when the window
// or its art cannot be had; the location is then left as it was. A target
// that is no critter opens no window: the shot goes on uncalled (location 8,
// result 0).
int called_shot_select(Object* target, int* location, int hit_mode);
// The window while called_shot_select runs, else -1.
int32_t called_shot_window();
// Draws the label of button index (0..7) in a colour (the buttons' hover
// procedures light it, their exit procedures put it back).
void called_shot_draw_label(int index, int colour);
// Draws a chance as two 9 x 17 digit glyphs (tens, units) at destination in a
// buffer of pitch bytes per row; a negative chance draws two dashes.
void called_shot_draw_chance(unsigned char* destination, int pitch, int chance);
