// Player preferences: read from the "preferences" and "sound" sections of the
// game configuration, applied to the modules they steer, written back, kept
// in every saved game; the options menu, the preferences screen, the pause
// window and the brightness keys.
#pragma once

#include "platform/files/db.h"

// Start-up and reset: defaults, then every key of the configuration over
// them, clamped and applied; the grey table built. 0.
int init_options_menu();
// The defaults; with redraw, the open preferences screen shows them.
void preferences_set_defaults(bool redraw);
// Clamps every value and hands it to the module it steers.
void preferences_apply();
// Stores every value (and "text_line_delay") in the configuration; with
// write, the configuration file is written too.
void preferences_save_config(bool write);
// The value held now of the preference with the configuration key; NaN for
// a key that is none of them.
double preferences_value(const char* key);

// The saved-game section: 20 big-endian words. 0, or -1 on a failed write or
// read (a failed read keeps the configuration's values).
int options_save(File* file);
int options_load(File* file);

// One step of the "brightness" preference up or down (1.0 .. 1.17999267578125),
// applied to the palette and written to the configuration file at once.
void brightness_increase();
void brightness_decrease();

// The options menu (save, load, preferences, quit, done). first_key -1 for
// none; a key given is handled once and the menu closes (result 1). 0 when
// done, 1 after a load or a handled first key, -1 when it cannot open.
int options_menu_open();
int options_menu_run(int first_key);

// The pause window; outside_game true on the main menu. 0, or -1 when it
// cannot open.
int pause_window_run(bool outside_game);
