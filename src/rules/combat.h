// Combat state: whether combat runs and whose turn it is.
#pragma once

#include <cstdint>

struct Object;

// Combat flags.
constexpr int32_t COMBAT_RUNNING = 0x1;
constexpr int32_t COMBAT_PLAYER_MAY_ACT = 0x2;
constexpr int32_t COMBAT_PLAYER_ASKED_END = 0x8;

// Combat's flag word: COMBAT_RUNNING is set while combat runs.
extern int32_t combat_flags;

// The current combatant's free move points: walking in combat spends them
// before action points. Set at each turn's start.
extern int32_t combat_free_move;

bool combat_is_running();
// The critter whose turn it is; null outside combat.
Object* combat_current_combatant();

// The first index from start whose object's combat id equals id; count when
// none does.
int combat_find_combat_id(int start, int id, Object** objects, int count);
