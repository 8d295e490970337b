#include "game/main.h"
#include "rules/combat.h"
#include "world/map.h"

namespace {

MapTransition pending = {0, 0, 0, 0};

}  // namespace

int map_request_transition(const MapTransition* transition) {
    if (transition == nullptr) return -1;
    pending = *transition;
    if (pending.map == 0) pending.map = -2;
    if (combat_flags & 0x1) QuitRequest = 1;
    return 0;
}

MapTransition* map_pending_transition() {
    return &pending;
}
