// Player preferences. For now: the brightness keys.
#pragma once

// One step of the "brightness" preference up or down (1.0 .. 1.17999267578125),
// applied to the palette and written to the configuration file at once.
void brightness_increase();
void brightness_decrease();
