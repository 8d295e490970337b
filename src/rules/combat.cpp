#include "rules/combat.h"

namespace {

int32_t g_flags = COMBAT_PLAYER_MAY_ACT;
Object* g_current = nullptr;

}  // namespace

bool combat_is_running() { return (g_flags & COMBAT_RUNNING) != 0; }

Object* combat_current_combatant() { return combat_is_running() ? g_current : nullptr; }
