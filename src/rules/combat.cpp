#include "rules/combat.h"

#include "world/object.h"

int32_t combat_flags = COMBAT_PLAYER_MAY_ACT;
int32_t combat_free_move = 0;

namespace {

Object* g_current = nullptr;

}  // namespace

bool combat_is_running() { return (combat_flags & COMBAT_RUNNING) != 0; }

Object* combat_current_combatant() { return combat_is_running() ? g_current : nullptr; }

int combat_find_combat_id(int start, int id, Object** objects, int count) {
    if (objects == nullptr) return count;
    for (int i = start < 0 ? 0 : start; i < count; ++i) {
        if (objects[i] != nullptr && objects[i]->cid == id) return i;
    }
    return count;
}
