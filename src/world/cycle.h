// Colour cycling: palette entries 229..254 are reserved for water, fire,
// screens and blinking lights. A background task rotates five small colour
// groups through them at fixed rates and pulses entry 254 red, without
// redrawing a pixel. Screens that need a still palette switch it off while
// they are open.
#pragma once

// Reads "color_cycling" and "cycle_speed_factor" of the section "system" and
// adds the cycling task. With color_cycling 0 cycling stays off.
void cycle_init();
void cycle_exit();
// Game reset: clears the timestamps, makes sure the task is there, enables.
void cycle_reset();

void cycle_disable();
void cycle_enable();
bool cycle_is_enabled();

// The background task (run on every input poll).
void cycle_tick();
