// Palette changes of the game: fades from the palette shown last to a new one
// at a speed measured once, immediate switches, and the black and white
// palettes. Colour cycling is paused during a fade; the sound layer is
// reached through hooks that do nothing until its module sets them.
#pragma once

#include <cstdint>

// Measures the fade speed (about 700 ms per fade on any machine).
void palette_init();
// Fades the display from the fade-start palette to palette; it becomes the fade-start palette.
void palette_fade(const uint8_t* palette);
// Shows palette at once; it becomes the fade-start palette.
void palette_switch(const uint8_t* palette);
// Replaces entries first..last at once, in the fade-start palette too.
void palette_switch_range(const uint8_t* colours, int32_t first, int32_t last);
// The constant palettes: all components 0, all components 63.
const uint8_t* palette_black();
const uint8_t* palette_white();

// Fade steps measured by palette_init (0 before it: fades jump to their target).
int32_t palette_fade_steps();
// Test seam: a step count that palette_init keeps instead of measuring (0:
// measure). Headless tests run whole games through many fades.
void palette_test_set_fade_steps(int32_t steps);

// Provided by the game's colour cycling: its switch, turned off for the
// length of a fade and back on afterwards when it was on.
bool cycle_is_enabled();
void cycle_disable();
void cycle_enable();

// The sound layer (kept playing during fades while background music or
// speech is on).
struct PaletteSoundHooks {
    bool (*music_or_speech_enabled)();
    void (*continue_all)();
};
void palette_set_sound_hooks(const PaletteSoundHooks& hooks);
