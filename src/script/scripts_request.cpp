// Requests that scripts and game actions post for the game loop to serve.
#include "game/main.h"
#include "platform/memory/debug.h"
#include "rules/combat.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"

namespace {

// Data kept per request; objects as references.
struct RequestData {
    int32_t elevator_kind;
    int32_t elevator_elevation;
    int32_t explosion_tile;
    int32_t explosion_elevation;
    int32_t explosion_min;
    int32_t explosion_max;
    int32_t dialogue_target;
    int32_t loot_looter;
    int32_t loot_target;
    int32_t steal_thief;
    int32_t steal_target;
};

RequestData g_data{};
// The combat request's start record (kept unless posted without one).
CombatStart g_combat{};

}  // namespace

void scr_requests_clear() {
    g_scr.request_word = 0;
}

int32_t scr_request_word() {
    return g_scr.request_word;
}

int scr_request_combat(const CombatStart* start) {
    // A pending encounter keeps its own record.
    if ((g_scr.request_word & kRequestEncounterCombat) != 0) return -1;
    if (start != nullptr) {
        g_combat = *start;
        g_scr.request_word |= kRequestCombat;
    } else {
        g_scr.request_word |= kRequestCombat | kRequestCombatNoRecord;
    }
    return 0;
}

void scr_request_combat_data(CombatStart* out) {
    if (out != nullptr) *out = g_combat;
}

int scr_request_world_map() {
    g_scr.request_word |= kRequestWorldMap;
    // A running combat ends first.
    if ((combat_flags & COMBAT_RUNNING) != 0) QuitRequest = 1;
    return 0;
}

int scr_request_explosion(int tile, int elevation, int min_damage, int max_damage) {
    g_data.explosion_tile = tile;
    g_data.explosion_elevation = elevation;
    g_data.explosion_min = min_damage;
    g_data.explosion_max = max_damage;
    g_scr.request_word |= kRequestExplosion;
    return 0;
}

int scr_request_dialogue(Object* target) {
    g_data.dialogue_target = scr_obj_ref(target);
    g_scr.request_word |= kRequestDialogue;
    return 0;
}

int scr_request_endgame() {
    g_scr.request_word |= kRequestEndgame;
    return 0;
}

int scr_request_loot(Object* looter, Object* target) {
    g_data.loot_looter = scr_obj_ref(looter);
    g_data.loot_target = scr_obj_ref(target);
    g_scr.request_word |= kRequestLoot;
    return 0;
}

int scr_request_steal(Object* thief, Object* target) {
    g_data.steal_thief = scr_obj_ref(thief);
    g_data.steal_target = scr_obj_ref(target);
    g_scr.request_word |= kRequestSteal;
    return 0;
}

void scr_request_elevator_store(int32_t kind, int32_t elevation) {
    g_data.elevator_kind = kind;
    g_data.elevator_elevation = elevation;
    g_scr.request_word |= kRequestElevator;
}

void scr_request_elevator_data(int32_t* kind, int32_t* elevation) {
    *kind = g_data.elevator_kind;
    *elevation = g_data.elevator_elevation;
}

void scr_request_explosion_data(int32_t* tile, int32_t* elevation, int32_t* min_damage, int32_t* max_damage) {
    *tile = g_data.explosion_tile;
    *elevation = g_data.explosion_elevation;
    *min_damage = g_data.explosion_min;
    *max_damage = g_data.explosion_max;
}
