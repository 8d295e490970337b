// Requests that scripts and game actions post for the game loop to serve.
#include "game/main.h"
#include "platform/memory/debug.h"
#include "rules/action.h"
#include "rules/combat.h"
#include "screens/automap.h"
#include "screens/elevator.h"
#include "screens/endgame.h"
#include "screens/gdialog.h"
#include "screens/inven_screen.h"
#include "screens/worldmap_travel.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"
#include "world/anim.h"
#include "world/door.h"
#include "world/light.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_place.h"
#include "world/tile.h"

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

// Elevator doors of the sample art's three elevator kinds.
constexpr int32_t kElevatorDoorPids[] = {0x2000099, 0x20001A5, 0x20001D6};
constexpr int kElevatorDoorReach = 4;
constexpr int kElevatorArrivalRotation = 2;

bool has_request(int32_t bit) {
    return (g_scr.request_word & bit) != 0;
}

// The object of a request: false (and a line on the debug output) when it
// was posted with an object that has gone since.
bool request_object(int32_t ref, const char* request, Object** out) {
    *out = scr_obj_deref(ref);
    if (ref == 0 || *out != nullptr) return true;
    debug_printf("\nError: scr_process_requests: the object of the %s request is gone!", request);
    return false;
}

// The old elevator doors the player came through: the first such scenery on
// the player's elevation within reach.
Object* find_elevator_doors() {
    for (Object* obj = obj_iter_elev_first(obj_dude->elevation); obj != nullptr;
         obj = obj_iter_elev_next()) {
        bool door = false;
        for (int32_t pid : kElevatorDoorPids) door = door || obj->pid == pid;
        if (door && tile_hex_distance(obj->tile, obj_dude->tile) <= kElevatorDoorReach) return obj;
    }
    return nullptr;
}

// Closes the doors behind the player again, or says they were not found.
void reset_elevator_doors(Object* doors) {
    if (doors == nullptr) {
        debug_printf("\nWarning: Elevator: Couldn't find old elevator doors!");
        return;
    }
    obj_set_current_frame(doors, 0, nullptr);
    obj_move_to_tile(doors, doors->tile, doors->elevation, nullptr);
    doors->flags &= ~(OBJECT_NO_BLOCK | OBJECT_LIGHT_THRU | OBJECT_SHOOT_THRU);
    doors->data.door.open_flags &= ~kDoorOpenMark;
    obj_relight_all();
}

void place_player(int tile, int elevation) {
    anim_clear(obj_dude);
    obj_set_rotation(obj_dude, kElevatorArrivalRotation, nullptr);
    obj_attempt_placement(obj_dude, tile, elevation, 0);
}

// The elevator ride: the panel, then the player on the chosen level. In
// combat another map's transition is asked for at once.
void serve_elevator(bool in_combat) {
    int map = map_current_number();
    int elevation = g_data.elevator_elevation;
    int tile = -1;
    if (elevator_run_panel(g_data.elevator_kind, &map, &elevation, &tile) == -1) return;
    automap_tbx_save();
    if (map == map_current_number()) {
        if (elevation == obj_dude->elevation) {
            place_player(tile, elevation);
            return;
        }
        Object* doors = find_elevator_doors();
        place_player(tile, elevation);
        reset_elevator_doors(doors);
        return;
    }
    if (!in_combat) reset_elevator_doors(find_elevator_doors());
    MapTransition transition{map, elevation, tile, kElevatorArrivalRotation};
    map_request_transition(&transition);
}
void serve_loot() {
    Object* looter = nullptr;
    Object* target = nullptr;
    if (request_object(g_data.loot_looter, "loot", &looter) && request_object(g_data.loot_target, "loot", &target)) {
        inven_screen_loot(looter, target);
    }
}

// The combat request's start record (kept unless posted without one). Its
// two objects are kept as references, not in the record: one that goes
// before the game loop comes to the request withdraws it.
CombatStart g_combat{};
int32_t g_combatAttacker = 0;
int32_t g_combatDefender = 0;

void keep_combat(const CombatStart& start) {
    g_combat = start;
    g_combat.attacker = nullptr;
    g_combat.defender = nullptr;
    g_combatAttacker = scr_obj_ref(start.attacker);
    g_combatDefender = scr_obj_ref(start.defender);
}

void forget_combat() {
    g_combat = CombatStart{};
    g_combatAttacker = 0;
    g_combatDefender = 0;
}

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
        // A record replaces an earlier post without one.
        keep_combat(*start);
        g_scr.request_word &= ~kRequestCombatNoRecord;
        g_scr.request_word |= kRequestCombat;
    } else {
        g_scr.request_word |= kRequestCombat | kRequestCombatNoRecord;
    }
    return 0;
}

int scr_request_encounter_combat(const CombatStart* start) {
    // Never refused: an encounter replaces whatever combat was pending.
    if (start != nullptr) {
        keep_combat(*start);
        g_scr.request_word &= ~kRequestCombatNoRecord;
        g_scr.request_word |= kRequestCombat | kRequestEncounterCombat;
    } else {
        g_scr.request_word |= kRequestCombat | kRequestCombatNoRecord | kRequestEncounterCombat;
    }
    return 0;
}

void scr_request_combat_data(CombatStart* out) {
    if (out == nullptr) return;
    *out = g_combat;
    out->attacker = scr_obj_deref(g_combatAttacker);
    out->defender = scr_obj_deref(g_combatDefender);
}

void scr_request_withdraw_combat(int32_t attacker) {
    if (attacker == 0 || !has_request(kRequestCombat) || has_request(kRequestCombatNoRecord)) return;
    if (g_combatAttacker != attacker) return;
    g_scr.request_word &= ~(kRequestCombat | kRequestEncounterCombat);
    forget_combat();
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

int scr_process_requests() {
    if (obj_dude == nullptr) return 0;
    // A fight waits for a running explosion to end.
    if (has_request(kRequestCombat) && !action_explosion_running()) {
        g_scr.request_word &= ~(kRequestCombat | kRequestEncounterCombat);
        if (has_request(kRequestCombatNoRecord)) {
            g_scr.request_word &= ~kRequestCombatNoRecord;
            combat_run(nullptr);
        } else {
            CombatStart start = g_combat;
            const bool live = request_object(g_combatAttacker, "combat", &start.attacker) &&
                              request_object(g_combatDefender, "combat", &start.defender);
            forget_combat();
            if (live) combat_run(&start);
        }
    }
    if (has_request(kRequestWorldMap)) {
        g_scr.request_word &= ~kRequestWorldMap;
        wmWorldMapRequest();
    }
    if (has_request(kRequestElevator)) {
        g_scr.request_word &= ~kRequestElevator;
        serve_elevator(false);
    }
    if (has_request(kRequestExplosion)) {
        g_scr.request_word &= ~kRequestExplosion;
        action_explode(g_data.explosion_tile, g_data.explosion_elevation, g_data.explosion_min,
                       g_data.explosion_max, nullptr, 1);
    }
    if (has_request(kRequestDialogue)) {
        g_scr.request_word &= ~kRequestDialogue;
        Object* target = nullptr;
        if (request_object(g_data.dialogue_target, "dialogue", &target)) gdialogEnter(target, 0);
    }
    if (has_request(kRequestEndgame)) {
        g_scr.request_word &= ~kRequestEndgame;
        endgameRunSlideshow();
        endgameRunCredits();
    }
    if (has_request(kRequestLoot)) {
        g_scr.request_word &= ~kRequestLoot;
        serve_loot();
    }
    if (has_request(kRequestSteal)) {
        g_scr.request_word &= ~kRequestSteal;
        Object* thief = nullptr;
        Object* target = nullptr;
        if (request_object(g_data.steal_thief, "steal", &thief) &&
            request_object(g_data.steal_target, "steal", &target)) {
            inven_screen_steal(thief, target);
        }
    }
    return 0;
}

void scr_process_combat_requests() {
    if (obj_dude != nullptr) {
        if (has_request(kRequestElevator)) serve_elevator(true);
        if (has_request(kRequestLoot)) serve_loot();
    }
    // Whatever else was posted meanwhile is dropped.
    g_scr.request_word = 0;
}
