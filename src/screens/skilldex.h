// The skilldex: a small modal panel in the lower right of the screen with one
// button per usable skill, each showing the player's level in it, and Cancel.
#pragma once

#include <cstdint>

// The skills the eight buttons show, top to bottom.
constexpr int kSkilldexButtons = 8;
extern const int kSkilldexSkills[kSkilldexButtons];

// Runs the panel: 1..8 the pressed skill button; 0 closed without a choice
// (Esc, Enter, Cancel or a quit request); -1 when the panel could not be set
// up (logged).
int32_t skilldex_select();

// The panel's window while it is open, else -1 (for tests and tools).
int32_t skilldex_window();
