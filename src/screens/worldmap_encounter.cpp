/*
 * Fills a map with the people of a pending road encounter and posts the fights between them.
 * wmSetupRandomEncounter takes the table and entry from the travel state, prints their messages,
 * sizes each group and hands it to wmSetupCritterObjs, which creates, places, scripts and equips
 * the critters and returns the group's leader. Tiles come one at a time from
 * wmSetupRndNextTileNum, which advances a single shared Formation record. That record is reset at
 * the start of each group, so a tile request is meaningful only after wmSetupCritterObjs has
 * prepared it. Leaders of neighbouring groups are then paired according to the earlier group's
 * relation.
 */
#include "screens/worldmap_encounter.h"

#include <algorithm>

#include "game/display.h"
#include "platform/files/config.h"
#include "platform/memory/debug.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/stat.h"
#include "screens/inven.h"
#include "screens/worldmap.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "screens/worldmap_travel.h"
#include "script/scripts.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"

namespace {

constexpr int kPidMoney = 41;
constexpr int kMaxTries = 26;
constexpr int kMaxFormationReach = 25;
constexpr int kEncounterTitle = 2998;
constexpr int kEncounterLines = 3000;
// Passed as the max_damage of each fight posted here.
constexpr int kEncounterFightMaxDamage = 500;

const char* const kSceneryNames[] = {"none", "light", "normal", "heavy"};
// Indexed by WmFormation, so the order must follow that enum.
const char* const kFormationNames[] = {"surrounding", "straight_line", "double_line",
                                       "wedge",       "cone",          "huddle"};

// The formation being laid out: reset for each group except the side in turn.
struct Formation {
    // Last tile tried on each side, from which the next step starts. Once it becomes -1 that side
    // stays at -1, because step refuses an invalid start.
    int ends[2] = {-1, -1};
    // Offsets from the base direction: 1 and 5 are one hex turn to either side of it.
    int side_directions[2] = {1, 5};
    // For wedge, cone and lines, the direction from the start tile to the player. Surrounding and
    // huddle use slot 0 as a rotating direction instead.
    int base_directions[2] = {0, 0};
    // Counts candidates offered, refused ones included, so the start tile is offered only once per
    // group.
    int placed = 0;
    int side = 0;
    // Start tile of the group, kept to measure how far the formation has spread.
    int origin = -1;
};

Formation formation;

int difficulty() {
    int value = 1;
    // The value is set again on failure, so a missing preference means 1, which leaves group sizes
    // unchanged.
    if (!config_get_int(&game_config, "preferences", "game_difficulty", &value)) value = 1;
    return value;
}

bool valid_tile(int tile) {
    return tile >= 0 && tile < kTileGridSize;
}

int step(int tile, int direction, int distance) {
    if (!valid_tile(tile)) return -1;
    // Callers pass plain sums of directions, which can exceed 5: a cone with base 5 on side 5 asks
    // for 13, which wraps to 1. The extra addition also brings negative values into 0..5.
    return tile_step(tile, ((direction % 6) + 6) % 6, distance);
}

// The candidate tile of the formation for one critter.
int next_candidate(const EncBaseType* type, const WmEncCritter* critter) {
    Formation& f = formation;
    const int spacing = type->spacing;
    switch (type->formation) {
        case kWmSurrounding: {
            int distance = critter->distance;
            if (distance == 0) {
                // With no distance in the line, the player's Perception decides: Perception 6 and
                // a roll of -2 give 4, or 7 with the perk.
                distance = roll_range(-2, 2) + stat_value(obj_dude, STAT_PERCEPTION);
                if (perk_get_rank(obj_dude, kPerkWaryTraveller) != 0) distance += 3;
            }
            distance = std::max(distance, 0);
            int centre = critter->tile;
            if (centre == -1) centre = step(obj_dude->tile, f.base_directions[0], distance);
            // Turning the base direction on every call spreads successive critters around the
            // player instead of bunching them on one side.
            f.base_directions[0] = (f.base_directions[0] + 1) % 6;
            // Scatters the critter up to half the distance from the centre: distance 7 allows 0 to
            // 3 hexes.
            const int reach = roll_range(0, distance / 2);
            const int direction = (roll_range(0, 5) + f.base_directions[0]) % 6;
            return step(centre, direction, reach);
        }
        case kWmWedge:
        case kWmCone: {
            if (f.placed == 0) return f.ends[f.side];
            int direction = f.side_directions[f.side] + f.base_directions[f.side];
            // The wedge's arms run at one turn either side of the direction to the player, so they
            // open towards the player. Adding 3 reverses both arms, and the cone opens away.
            if (type->formation == kWmCone) direction += 3;
            const int tile = step(f.ends[f.side], direction, spacing);
            f.ends[f.side] = tile;
            f.side = 1 - f.side;
            return tile;
        }
        case kWmHuddle: {
            if (f.placed == 0) return f.ends[0];
            // Each step turns one direction further, so six equal steps trace a ring back to the
            // start tile.
            f.base_directions[0] = (f.base_directions[0] + 1) % 6;
            const int tile = step(f.ends[0], f.base_directions[0], spacing);
            f.ends[0] = tile;
            return tile;
        }
        case kWmStraightLine:
        case kWmDoubleLine:
        default: {
            if (f.placed == 0) return f.ends[f.side];
            const int direction = (f.side_directions[f.side] + f.base_directions[f.side]) % 6;
            // Two steps, one and then two turns off the base direction, add up to a move square to
            // the line of sight. With base 0, side 0 goes 1 then 2 and side 1 goes 5 then 4, so
            // the row grows both ways.
            const int tile = step(step(f.ends[f.side], direction, spacing),
                                  direction + f.side_directions[f.side], spacing);
            f.ends[f.side] = tile;
            f.side = 1 - f.side;
            return tile;
        }
    }
}

// Gives a new critter the line's items; -1 when an item cannot be made or
// given.
int give_items(Object* critter, const WmEncCritter& line) {
    for (int i = 0; i < line.item_count && i < kWmEncItems; ++i) {
        const WmEncItem& entry = line.items[i];
        int count = entry.min == entry.max ? entry.min : roll_range(entry.min, entry.max);
        if (count <= 0) continue;
        Object* item = nullptr;
        if (obj_create_from_pid(&item, entry.pid) == -1 || item == nullptr) return -1;
        // Doubled after the roll and the zero check, so a roll of 30 becomes 60.
        if (entry.pid == kPidMoney && perk_get_rank(obj_dude, kPerkFatPurse) != 0) count *= 2;
        if (item_add(critter, item, count) != 0) {
            // The critter did not take the item, so it is destroyed here before giving up.
            obj_destroy(item, nullptr);
            return -1;
        }
        obj_take_off_map(item, nullptr);
        // A failed wield is only logged; the critter keeps the item and the setup goes on.
        if (entry.wielded != 0 && inven_wield_anim(critter, item, 1) == -1) {
            debug_printf("\nERROR: wmSetupCritterObjs: Inven Wield Failed: %d on %s: Critter Fid: %d",
                         item->pid, critter_display_name(critter), critter->fid);
        }
    }
    return 0;
}

// Posts the fight a group's relation asks for between two leaders.
void post_fight(Object* attacker, Object* defender) {
    attacker->data.critter.who_hit_me = defender;
    // With the player as defender, the player's own who_hit_me is left alone and the player goes
    // first in the call.
    if (defender == obj_dude) {
        ai_set_encounter_fight(obj_dude, attacker);
    } else {
        defender->data.critter.who_hit_me = attacker;
        ai_set_encounter_fight(attacker, defender);
    }
    CombatStart start{};
    start.attacker = attacker;
    start.defender = defender;
    start.max_damage = kEncounterFightMaxDamage;
    scr_request_encounter_combat(&start);
}

}  // namespace

int wmSetupRandomEncounter() {
    const WmWorldState* state = wmState();
    // Nothing pending counts as success, as does a table or entry out of range below, so the map
    // simply opens without an encounter.
    if (state->pending_map == -1) return 0;
    WmEncTable* table = wmEncTableRecord(state->pending_table);
    if (table == nullptr || state->pending_entry < 0 ||
        state->pending_entry >= std::min(table->entry_count, kWmEncTableEntries)) {
        debug_printf("\nwmSetupRandomEncounter: no encounter entry for table %d, entry %d",
                     state->pending_table, state->pending_entry);
        return 0;
    }
    const WmEncEntry& entry = table->entries[state->pending_entry];
    if (const char* title = wmMessage(kEncounterTitle); title != nullptr) display_print(title);
    // Each table owns a block of 50 message numbers, enough for its 40 entries: table 3, entry 7
    // reads message 3157.
    if (const char* line =
            wmMessage(kEncounterLines + 50 * state->pending_table + state->pending_entry);
        line != nullptr) {
        display_print(line);
    }
    // Must come before the name lookup below, which indexes a four-element array.
    if (entry.scenery < 0 || entry.scenery > 3) {
        debug_printf("\nERROR: wmSetupRandomEncounter: invalid Scenery Type!");
        return -1;
    }
    debug_printf("\nwmSetupRandomEncounter: Scenery Type: %s", kSceneryNames[entry.scenery]);

    Object* previous_leader = nullptr;
    int previous_group = -1;
    for (int g = 0; g < std::min(entry.group_count, kWmEncGroups); ++g) {
        const WmEncGroup& group = entry.groups[g];
        int size = roll_range(group.min, group.max);
        switch (difficulty()) {
            case 0:
                // The easy setting never takes a group below its minimum, while the additions
                // below may pass its maximum. With 3 to 6 and a roll of 4, easy gives 3 and hard
                // 6, or 8 with more than two active party members.
                size = std::max(size - 2, group.min);
                break;
            case 2:
                size += 2;
                break;
            default:
                break;
        }
        if (partyMemberCountActive() > 2) size += 2;
        // An empty group leaves previous_group as it was, so the relation of the group before it
        // applies to the next one that has members.
        if (size == 0) continue;
        Object* leader = nullptr;
        if (wmSetupCritterObjs(group.type, &leader, size) == -1) {
            // Critters already created stay on the map; the player is sent back to the world map
            // instead.
            scr_request_world_map();
            return -1;
        }
        // A relation is stored with the earlier group and acted on once the next has been set up.
        // No fight is posted while combat is already running.
        if (previous_group != -1 && leader != previous_leader && (combat_flags & COMBAT_RUNNING) == 0) {
            // A relation needs both of its leaders: a group of the player's
            // own or one that found no room has none.
            switch (entry.groups[previous_group].relation) {
                case kWmRelAmbush:
                    if (previous_leader != nullptr && obj_dude != nullptr) {
                        post_fight(previous_leader, obj_dude);
                    }
                    break;
                case kWmRelFighting:
                    if (previous_leader != nullptr && leader != nullptr) {
                        post_fight(previous_leader, leader);
                    }
                    break;
                default:
                    break;
            }
        }
        previous_leader = leader;
        previous_group = g;
    }
    return 0;
}

int wmSetupCritterObjs(int type_index, Object** leader, int group_size) {
    if (leader != nullptr) *leader = nullptr;
    // Type -1 stands for the player's side: nothing is created and the leader stays null.
    if (type_index == -1) return 0;
    const EncBaseType* type = wmEncTypeRecord(type_index);
    if (type == nullptr || obj_dude == nullptr) return -1;
    // Checked first because the type indexes kFormationNames in the log call.
    const bool known_formation = type->formation >= kWmSurrounding && type->formation <= kWmHuddle;
    debug_printf("\nwmSetupCritterObjs: typeIdx: %d, Formation: %s", type_index,
                 known_formation ? kFormationNames[type->formation] : "");
    Formation& f = formation;
    f.side_directions[0] = 1;
    f.side_directions[1] = 5;
    f.base_directions[0] = 0;
    f.base_directions[1] = 0;
    f.ends[0] = -1;
    f.ends[1] = -1;
    f.placed = 0;
    if (!known_formation) {
        debug_printf("\nERROR: wmSetupCritterObjs: invalid Formation Type!");
        return -1;
    }

    if (type->formation == kWmSurrounding) {
        f.ends[0] = obj_dude->tile;
        f.base_directions[0] = roll_range(0, 5);
    } else {
        const WmMap* map = wmMapRecord(map_current_number());
        if (map != nullptr && map->start_point_count > 0) {
            // The count is capped to the size of the start_points array before it bounds the roll.
            const int count = std::min(map->start_point_count, kWmMapStartPoints);
            const int point = roll_range(0, count - 1);
            f.ends[0] = map->start_points[point].tile;
        } else {
            f.ends[0] = obj_dude->tile;
        }
        // Both sides grow from the same tile, so it does not matter which side an earlier group
        // left in turn.
        f.ends[1] = f.ends[0];
        for (int side = 0; side < 2; ++side) {
            f.base_directions[side] =
                valid_tile(f.ends[side]) ? tile_direction_to(f.ends[side], obj_dude->tile) : 0;
        }
    }
    f.origin = f.ends[0];

    for (int c = 0; c < std::min(type->critter_count, kWmEncCritters); ++c) {
        const WmEncCritter& line = type->critters[c];
        if (line.pid == -1 || !wmConditionHolds(&line.condition, group_size)) continue;
        // Integer percentage of the group, at least one: ratio 40 of 6 gives 2, and ratio 10 of 5
        // gives 0, raised to 1.
        const int count = line.single != 0 ? 1 : std::max(1, line.ratio * group_size / 100);
        for (int n = 0; n < count; ++n) {
            int tile = -1;
            // The tile is found before the object is made, so a failed search skips this one copy
            // with nothing to clean up.
            if (wmSetupRndNextTileNum(type, &line, &tile) == -1) {
                debug_printf("\nERROR: wmSetupCritterObjs: wmSetupRndNextTileNum:");
                continue;
            }
            Object* critter = nullptr;
            if (obj_create_from_pid(&critter, line.pid) == -1 || critter == nullptr) return -1;
            const bool is_critter = pid_kind(critter->pid) == kProtoCritter;
            // The first object of critter kind leads the group; wmSetupRandomEncounter uses it for
            // the fights.
            if (is_critter && leader != nullptr && *leader == nullptr) *leader = critter;
            if (is_critter && line.team != -1) critter->data.critter.team = line.team;
            if (line.script != -1) {
                // Any script the new object came with is removed first, so that the line's script
                // replaces it. The line stores the list index plus one, hence the subtraction
                // below.
                if (critter->sid != -1) {
                    scr_remove(critter->sid);
                    critter->sid = -1;
                }
                obj_new_sid_inst(critter, kScriptTypeCritter, line.script - 1);
            }
            if (type->formation == kWmSurrounding) {
                obj_attempt_placement(critter, tile, map_elevation, 0);
            } else {
                obj_move_to_tile(critter, tile, map_elevation, nullptr);
            }
            // Has to follow placement, since the facing is worked out from the critter's actual
            // tile.
            obj_set_rotation(critter, tile_direction_to(critter->tile, obj_dude->tile), nullptr);
            if (give_items(critter, line) == -1) return -1;
        }
    }
    return 0;
}

int wmSetupRndNextTileNum(const EncBaseType* type, const WmEncCritter* critter, int* tile) {
    if (type == nullptr || critter == nullptr || tile == nullptr || obj_dude == nullptr) return -1;
    Formation& f = formation;
    // Tries candidates until one is on the grid, free and reachable. Refused candidates still move
    // the formation on, so each try continues from the last.
    for (int tries = 1;; ++tries) {
        const int candidate = next_candidate(type, critter);
        ++f.placed;
        if (valid_tile(candidate) && wmTileFreeAndReachable(candidate)) {
            debug_printf("\nwmSetupRndNextTileNum:TileNum: %d", candidate);
            *tile = candidate;
            return 0;
        }
        debug_printf("\nWARNING: EVAL-TILE-NUM FAILED!");
        const int end = f.ends[f.side];
        const bool too_far = valid_tile(end) && valid_tile(f.origin) &&
                             tile_hex_distance(end, f.origin) > kMaxFormationReach;
        // Gives up when the end of the side now in turn is more than 25 hexes from the origin, or
        // after the 26th try. Surrounding never moves its ends, so only the try limit stops it.
        if (too_far || tries >= kMaxTries) return -1;
    }
}
