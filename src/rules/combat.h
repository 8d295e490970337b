// Combat state: whether combat runs and whose turn it is.
#pragma once

#include <cstdint>

struct Object;

// Combat flags.
constexpr int32_t COMBAT_RUNNING = 0x1;
constexpr int32_t COMBAT_PLAYER_MAY_ACT = 0x2;
constexpr int32_t COMBAT_PLAYER_ASKED_END = 0x8;

bool combat_is_running();
// The critter whose turn it is; null outside combat.
Object* combat_current_combatant();
