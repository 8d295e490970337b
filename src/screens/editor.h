// The character editor's counters that live between its visits.
#pragma once

#include <cstdint>

// Unspent character points and the last level whose level-up was processed.
extern int32_t char_edit_unspent_points;
extern int32_t char_edit_last_level;

// A new player character: 5 unspent points, last processed level 1.
void CharEditResetPlayer();
