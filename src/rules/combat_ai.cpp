/*
 * Plays the turns of critters run by the computer. combat_ai_turn first decides whether to flee,
 * then takes drugs, picks an enemy with ai_danger_source, takes up the preferred distance and
 * hands over to ai_attack, which repeats checks, reloads, weapon changes, walks and shots. The
 * steps share g_list, a copy of the combatants that ai_set_combatants must fill before the first
 * turn and that ai_forget_critter keeps free of critters that are gone. ai_sort_by_distance
 * reorders it in place, so an index into it holds only until the next sort. Movement is waited
 * for, so a later step sees the new tile.
 */
#include "rules/combat_ai.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/display.h"
#include "game/gsound.h"
#include "game/game.h"
#include "game/main.h"
#include "platform/memory/debug.h"
#include "platform/ui/input.h"
#include "game/intface.h"
#include "rules/action.h"
#include "rules/ai_packet.h"
#include "rules/attack.h"
#include "rules/attack_flow.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_drug.h"
#include "rules/item_weapon.h"
#include "rules/party_member.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/inven.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/anim_path.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/light.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_use.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/text_object.h"
#include "world/tile.h"

namespace {

constexpr int kTauntSize = 260;
constexpr int kSkillSneak = 8;
constexpr int32_t kFlagHardToSee = 0x20000;
// This weapon loads without an ammunition object: ai_find_ammo answers true for it with a null
// ammo pointer, and the callers that load it must accept that.
constexpr Pid kSolarWeaponPid = 390;
// ai_use_chems takes these only while hit points are low; its second round, for other drugs,
// passes over them.
constexpr Pid kHealingPids[3] = {40, 144, 273};
constexpr int32_t kSolarChargeLevel = 0xF333;

// Told of a request before the search runs, so it also hears of requests that find no path. Null
// when nobody listens.
AiPathObserver g_path_observer = nullptr;

// Every hex path the AI asks for goes through here (the observer sees it).
int find_path(Object* mover, int from, int to, unsigned char* directions) {
    if (g_path_observer != nullptr) g_path_observer(mover, from, to);
    return anim_make_path(mover, from, to, directions, 0);
}

// Holds no null entries, as ai_set_combatants drops them; loops over it rely on that and read the
// critter data at once. Slain critters may still be in it, so a search for a living one has to
// test alive.
std::vector<Object*> g_list;
// Art files found or missing during this fight (see art_present).
std::unordered_map<Fid, bool> g_art_known;
// The two critters of an encounter wait here from ai_set_encounter_fight until
// ai_apply_encounter_fight. One of them may be gone by then, so the pointers are compared with the
// combatants before they are read.
Object* g_pair_a = nullptr;
Object* g_pair_b = nullptr;
// Static because the animation callback gets only the pointer and reads the text later, when the
// sequence reaches it. Movement and attack taunts use this buffer, hit and miss taunts the other,
// so one of each kind can wait at the same time. A second taunt of the same kind overwrites the
// first.
char g_taunt_move[kTauntSize];
char g_taunt_hit[kTauntSize];

// Whether a critter's art file exists. Asking the file layer costs a file
// system lookup; the data set does not change during a fight, so while the AI
// holds a combatant list each answer is kept until the list goes.
bool art_present(Fid fid) {
    // Without a list there is no moment at which the kept answers would be dropped, so the file
    // layer is asked each time.
    if (g_list.empty()) return art_exists(fid);
    // One lookup serves both cases: the false put in for a new key is only a placeholder and is
    // replaced at once by the real answer, which may also be false and is kept just the same.
    const auto [at, added] = g_art_known.try_emplace(fid, false);
    if (added) at->second = art_exists(fid);
    return at->second;
}

int distance(Object* a, Object* b) {
    // A null critter or one without a tile counts as very far away, so range tests such as "within
    // 10 hexes" fail for it without a check of their own.
    if (a == nullptr || b == nullptr || a->tile == -1 || b->tile == -1) return 0x7FFF;
    return tile_hex_distance(a->tile, b->tile);
}

// Whether the direction from observer to target is within one step of the
// way the observer faces.
bool in_front_of(Object* observer, Object* target) {
    if (observer->tile == -1 || target->tile == -1 || observer->tile == target->tile) return false;
    const int direction = tile_direction_to(observer->tile, target->tile);
    // Adding 6 keeps the remainder from going negative: an observer facing 5 with the target in
    // direction 0 gets (0 - 5 + 6) % 6 = 1, one step aside and still in front. Facing 0 with the
    // target in direction 3 gives 3, behind.
    const int turn = (direction - observer->rotation + 6) % 6;
    return turn == 0 || turn == 1 || turn == 5;
}

// The sight and hearing ranges of an observer for a target.
void notice_ranges(Object* observer, Object* target, int* sight, int* hearing) {
    // With perception 6 a target in front is seen at 30 hexes, or 15 when it carries the
    // hard-to-see flag; one to the side or behind has sight 0 and can only be heard, at 12 hexes
    // in combat and 6 outside it.
    const int perception = stat_value(observer, STAT_PERCEPTION);
    *sight = 0;
    if (in_front_of(observer, target)) {
        *sight = 5 * perception;
        if ((target->flags & kFlagHardToSee) != 0) *sight /= 2;
    }
    *hearing = combat_is_running() ? 2 * perception : perception;
    if (target != obj_dude) return;
    // Sight 30 and hearing 12 shrink to 7 and 3 when the player sneaks well, and to 6 and 2 with a
    // skill above 120; sneaking less well leaves 20 and 8. The subtraction can take a small range
    // to -1, which no distance satisfies, so the player then goes unnoticed even on a neighbouring
    // hex.
    if (critter_is_sneaking_well()) {
        const int less = skill_value(obj_dude, kSkillSneak) > 120 ? 1 : 0;
        *sight = *sight / 4 - less;
        *hearing = *hearing / 4 - less;
    } else if (critter_pc_flag_test(PC_FLAG_SNEAKING)) {
        *sight = 2 * *sight / 3;
        *hearing = 2 * *hearing / 3;
    }
}

bool alive(Object* critter) { return critter != nullptr && !critter_is_slain(critter); }

// Null entries, slain critters and the asking critter are passed over. Of two equally near ones
// the earlier in the array wins. Null when the team has nobody else alive.
Object* nearest_of_team(Object* from, int team, Object** combatants, int count) {
    Object* best = nullptr;
    int best_distance = 0;
    for (int i = 0; i < count; ++i) {
        Object* other = combatants[i];
        if (other == from || !alive(other) || other->data.critter.team != team) continue;
        const int d = distance(from, other);
        if (best == nullptr || d < best_distance) {
            best = other;
            best_distance = d;
        }
    }
    return best;
}

// The tile n steps from `from` in a direction, trying the two neighbouring
// directions after it; -1 when none has a path.
int reachable_tile(Object* critter, int direction, int n) {
    // The neighbours wrap round the six directions: 5 is followed by 0 and then 4.
    const int directions[3] = {direction, (direction + 1) % 6, (direction + 5) % 6};
    for (int d : directions) {
        const int tile = tile_step(critter->tile, d, n);
        if (tile == -1) continue;
        // Only the existence of a path counts, not its length: a way round an obstacle may take
        // more than n steps. Callers therefore pass their limit of points on to the movement call
        // as well.
        if (find_path(critter, critter->tile, tile, nullptr) > 0) return tile;
    }
    return -1;
}

// Waits for a critter's animation: each pass polls (running the animation
// ticker; a code that comes meanwhile is dropped) and idles a frame.
void wait_for(Object* critter) {
    while (anim_busy(critter)) {
        input_get_event();
        // A request to quit ends the wait even though the animation still runs; otherwise leaving
        // the game would have to wait for it.
        if (QuitRequest != 0) break;
        input_idle_wait(kInputIdleFrameMs);
    }
}

}  // namespace

// ------------------------------------------------------------ the list

void ai_set_combatants(Object** combatants, int count) {
    // The kept art answers go together with the old list, since they are valid for one fight only.
    // A null array leaves the list empty.
    g_list.clear();
    g_art_known.clear();
    for (int i = 0; i < count; ++i) {
        if (combatants != nullptr && combatants[i] != nullptr) g_list.push_back(combatants[i]);
    }
}

void ai_clear_combatants() {
    g_list.clear();
    g_list.shrink_to_fit();
    g_art_known.clear();
}

void ai_forget_critter(Object* critter) {
    // Erasing shifts the entries behind the critter, so this must not be called from inside a loop
    // over g_list. If the critter was half of the encounter pair, the other half alone is useless
    // and ai_apply_encounter_fight will drop it.
    g_list.erase(std::remove(g_list.begin(), g_list.end(), critter), g_list.end());
    if (g_pair_a == critter) g_pair_a = nullptr;
    if (g_pair_b == critter) g_pair_b = nullptr;
}

int ai_combatant_count() { return static_cast<int>(g_list.size()); }

Object* ai_combatant(int index) {
    return index >= 0 && index < static_cast<int>(g_list.size()) ? g_list[index] : nullptr;
}

void ai_sort_by_distance(Object* from) {
    // Each distance measured once; then a stable insertion sort by it (the
    // list is small and often nearly in order).
    static std::vector<std::pair<int, Object*>> keyed;
    // The static vector keeps its memory between calls, as sorting happens several times in a
    // turn. Its contents mean nothing once the call is over.
    keyed.clear();
    for (Object* other : g_list) keyed.emplace_back(distance(from, other), other);
    for (size_t i = 1; i < keyed.size(); ++i) {
        const std::pair<int, Object*> moving = keyed[i];
        size_t at = i;
        // The strict comparison leaves equally distant critters in their old order. Distances 3,
        // 7, 5 become 3, 5, 7 with one shift; a list already in order costs one comparison per
        // entry.
        for (; at > 0 && keyed[at - 1].first > moving.first; --at) keyed[at] = keyed[at - 1];
        keyed[at] = moving;
    }
    for (size_t i = 0; i < keyed.size(); ++i) g_list[i] = keyed[i].second;
}

// ------------------------------------------------------------ noticing

bool ai_can_notice(Object* observer, Object* target) {
    if (observer == nullptr || target == nullptr) return false;
    const int d = distance(observer, target);
    int sight = 0;
    int hearing = 0;
    notice_ranges(observer, target, &sight, &hearing);
    // Either sense is enough, and reaching the exact distance counts. The test knows distance,
    // facing and sneaking only; nothing here looks for walls between the two.
    return sight >= d || hearing >= d;
}

void ai_teammates_notice(Object* critter) {
    if (critter == nullptr) return;
    for (Object* other : g_list) {
        if (other == critter || other->data.critter.team != critter->data.critter.team) continue;
        // Awareness is only ever added here, so a critter that already has it needs no range test.
        if ((other->data.critter.combat_state & AI_STATE_AWARE) != 0) continue;
        if (ai_can_notice(other, critter)) other->data.critter.combat_state |= AI_STATE_AWARE;
    }
}

// The object itself, when listed, is among those who notice it: a critter shot
// at and missed is aware of the fight from then on.
void ai_onlookers_notice(Object* object) {
    for (Object* other : g_list) {
        if ((other->data.critter.combat_state & AI_STATE_AWARE) != 0) continue;
        if (!ai_can_notice(other, object)) continue;
        other->data.critter.combat_state |= AI_STATE_AWARE;
        // Only a critter that has just become aware gets here. If it cannot notice its own
        // attacker, and a null one counts as unnoticed, it remembers the body as something to get
        // away from; combat_ai_turn acts on that in the critter's own turn.
        if (object != nullptr && critter_is_slain(object) &&
            !ai_can_notice(other, other->data.critter.who_hit_me)) {
            debug_printf("\nSomebody Died and I don't know why!  Run!!!");
            combat_slot_set_move_away(other, object);
        }
    }
}

// ------------------------------------------------------------ encounter fights

void ai_set_encounter_fight(Object* a, Object* b) {
    for (Object* obj = obj_iter_elev_first(map_elevation); obj != nullptr;
         obj = obj_iter_elev_next()) {
        if (obj != obj_dude && critter_is_critter(obj)) {
            // An aware critter answers yes in ai_wants_to_join, so the people of the map, not just
            // the two opponents, enter the fight as soon as they are asked.
            obj->data.critter.combat_state |= AI_STATE_AWARE;
        }
    }
    g_pair_a = a;
    g_pair_b = b;
}

void ai_apply_encounter_fight(Object** combatants, int count) {
    Object* a = g_pair_a;
    Object* b = g_pair_b;
    if (a == nullptr || b == nullptr || combatants == nullptr) {
        ai_forget_encounter_pair();
        return;
    }
    // The pair was stored before the fight: only critters still among the
    // combatants are trusted (one gone with its map is never read).
    bool a_here = false;
    bool b_here = false;
    for (int i = 0; i < count; ++i) {
        a_here = a_here || combatants[i] == a;
        b_here = b_here || combatants[i] == b;
    }
    // Both must still be there: with one opponent gone its team is unknown, and nobody is set
    // against anybody.
    if (!a_here || !b_here) {
        ai_forget_encounter_pair();
        return;
    }
    const int team_a = a->data.critter.team;
    const int team_b = b->data.critter.team;
    for (int i = 0; i < count; ++i) {
        Object* critter = combatants[i];
        if (critter == nullptr) continue;
        const int team = critter->data.critter.team;
        // Each member of one team gets the nearest living member of the other as its enemy. When
        // both opponents belong to the same team this first branch takes the whole team, and each
        // member is set against its nearest comrade.
        if (team == team_a) {
            Object* enemy = nearest_of_team(critter, team_b, combatants, count);
            if (enemy != nullptr) critter_set_enemy(critter, enemy);
        } else if (team == team_b) {
            Object* enemy = nearest_of_team(critter, team_a, combatants, count);
            if (enemy != nullptr) critter_set_enemy(critter, enemy);
        }
    }
    // The pair serves a single fight; left in place it would set the teams on each other again at
    // the next one.
    ai_forget_encounter_pair();
}

void ai_forget_encounter_pair() {
    g_pair_a = nullptr;
    g_pair_b = nullptr;
}

// ------------------------------------------------------------ moving

void ai_flee(Object* critter, Object* from) {
    if (critter == nullptr) return;
    // Without a known danger the critter runs from the player, which is also what combat_ai_turn
    // relies on when it passes null.
    if (from == nullptr) from = obj_dude;
    AiPacket* packet = ai_packet_of(critter);
    ObjectCritterData& data = critter->data.critter;
    // Already far enough away, the critter is marked as leaving and spends nothing. The test comes
    // before the fleeing flag, so this call does not add that flag.
    if (distance(critter, from) >= packet->max_dist) {
        data.combat_state |= AI_STATE_LEAVING;
        return;
    }
    // The flag outlasts the turn: combat_ai_turn then flees again at once, and
    // ai_called_shot_attack refuses to attack. It stays set even if no tile to run to is found
    // below.
    data.combat_state |= AI_STATE_FLEEING;
    const int direction = tile_direction_to(from->tile, critter->tile);
    int tile = -1;
    // The longest run is tried first. With 5 points that means 5 hexes straight away from the
    // danger, then 5 hexes in the two neighbouring directions, then 4 hexes, and so on down to 1.
    for (int n = data.ap; n >= 1 && tile == -1; --n) tile = reachable_tile(critter, direction, n);
    if (tile == -1) return;
    if (anim_begin(ANIM_BEGIN_ORDINARY) == -1) return;
    // The taunt is registered into the open sequence, so it has to stand between anim_begin and
    // anim_end. Its result is ignored: a critter that says nothing runs just the same.
    combatai_msg(critter, nullptr, AI_TAUNT_RUN, 0);
    anim_reg_run_to_tile(critter, tile, critter->elevation, data.ap, 0);
    if (anim_end() == 0) wait_for(critter);
}

// 0 means there is no objection to going on: the critter moved, was far enough away already, or
// found nowhere to go. -1 means its distance setting forbids moving, an argument was null or the
// animation could not be started.
int ai_move_away(Object* critter, Object* from, int n) {
    if (critter == nullptr || from == nullptr) return -1;
    if (ai_packet_distance(critter) == AI_DISTANCE_STAY) return -1;
    if (distance(critter, from) > n) return 0;
    ObjectCritterData& data = critter->data.critter;
    // The distance test above uses the full n, the walk only what the points allow: asked for 10
    // with 4 points left, a critter 3 hexes away tries at most 4.
    n = std::min(n, data.ap);
    if (n <= 0) return 0;
    const int direction = tile_direction_to(from->tile, critter->tile);
    int tile = -1;
    int last = -1;
    for (int steps = n; steps >= 1 && tile == -1; --steps) {
        tile = reachable_tile(critter, direction, steps);
        if (tile == -1) {
            const int tried = tile_step(critter->tile, direction, steps);
            // Overwritten on each failure, so it ends as the nearest straight tile on the grid:
            // when 3, 2 and 1 steps fail, the tile one step away remains. The movement is then
            // requested to it although no path was found.
            if (tried != -1) last = tried;
        }
    }
    if (tile == -1) tile = last;
    if (tile == -1) return 0;
    if (anim_begin(ANIM_BEGIN_ORDINARY) == -1) return -1;
    anim_reg_move_to_tile(critter, tile, critter->elevation, n, 0);
    if (anim_end() == -1) return -1;
    wait_for(critter);
    return 0;
}

void ai_set_path_observer(AiPathObserver observer) { g_path_observer = observer; }

// ------------------------------------------------------------ stray targets

Object* ai_random_target(AttackRecord* record) {
    // The empty list has to be caught here, since the roll below would otherwise run from 0 to -1.
    if (record == nullptr || record->attacker == nullptr || g_list.empty()) return nullptr;
    Object* attacker = record->attacker;
    const int count = static_cast<int>(g_list.size());
    const int start = roll_range(0, count - 1);
    for (int k = 0; k < count; ++k) {
        // A random start and one trip round the list: with 5 entries and start 3 the order is 3,
        // 4, 0, 1, 2. Nobody is tested twice, and the first fitting bystander is taken.
        Object* candidate = g_list[(start + k) % count];
        if (candidate == attacker || candidate == record->defender) continue;
        if (!in_front_of(attacker, candidate)) continue;
        if (combat_check_attack(attacker, candidate, record->hit_mode, 0) == COMBAT_CHECK_OK) {
            return candidate;
        }
    }
    return nullptr;
}

// ------------------------------------------------------------ armour

Object* ai_find_best_armor(Object* critter) {
    if (critter == nullptr || !partyMemberIsMember(critter)) return nullptr;
    // Armour class, the seven resistances and the seven thresholds count alike: class 20 with
    // resistances adding up to 100 and thresholds to 15 scores 135. An item whose prototype cannot
    // be had scores 0.
    auto score = [](Object* armor) {
        Proto* proto = nullptr;
        if (armor == nullptr || proto_ptr(armor->pid, &proto) == -1 || proto == nullptr) return 0;
        const ItemArmorData& data = proto->item.data.armor;
        int total = data.armor_class;
        for (int i = 0; i < 7; ++i) total += data.damage_resistance[i] + data.damage_threshold[i];
        return total;
    };
    Object* worn = inven_worn(critter);
    Object* best = nullptr;
    // The worn armour sets the mark to beat, and an equal score does not beat it. Null therefore
    // means there is nothing better to put on, not that the critter has no armour.
    int best_score = worn != nullptr ? score(worn) : 0;
    const Inventory& inventory = critter->inventory;
    for (int i = 0; i < inventory.length; ++i) {
        Object* item = inventory.items[i].item;
        if (item == nullptr || item == worn || item_kind_of(item) != kItemArmor) continue;
        const int value = score(item);
        if (value > best_score) {
            best = item;
            best_score = value;
        }
    }
    return best;
}

// ------------------------------------------------------------ taunts

int combatai_msg(Object* critter, AttackRecord* record, int kind, int delay) {
    // Registers a spoken line in the animation sequence the caller has open; the text itself
    // appears later through ai_show_taunt. -1 means nobody will speak, which callers treat as
    // harmless.
    if (!critter_is_critter(critter) || critter == obj_dude) return -1;
    if ((critter->data.critter.results & (DAM_KNOCKED_OUT | DAM_DEAD)) != 0) return -1;
    int taunts = 1;
    config_get_int(&game_config, "preferences", "combat_taunts", &taunts);
    if (taunts == 0) return -1;
    AiPacket* packet = ai_packet_of(critter);
    debug_printf("%s is using %s packet with a %d%% chance to taunt\n",
                 critter_display_name(critter), packet->name.c_str(), packet->chance);
    // A chance of 30 lets the rolls 1 to 30 through, and a chance of 0 none at all.
    if (roll_range(1, 100) > packet->chance) return -1;
    const int32_t* range = nullptr;
    char* buffer = g_taunt_move;
    switch (kind) {
    case AI_TAUNT_RUN: range = packet->run; break;
    case AI_TAUNT_MOVE: range = packet->move; break;
    case AI_TAUNT_ATTACK: range = packet->attack; break;
    case AI_TAUNT_MISS:
        range = packet->miss;
        buffer = g_taunt_hit;
        break;
    case AI_TAUNT_HIT: {
        // Hit taunts are chosen by the part of the body that was struck, so without a record or
        // with a location outside 0 to 7 there is no range to choose from.
        const int location = record != nullptr ? record->defender_location : -1;
        if (location < 0 || location > 7) return -1;
        range = packet->hit[location];
        buffer = g_taunt_hit;
        break;
    }
    default: return -1;
    }
    // A range whose end lies below its start holds no messages; equal ends name exactly one.
    if (range[1] < range[0]) return -1;
    const int number = roll_range(range[0], range[1]);
    MessageListItem item{};
    item.number = number;
    if (!message_search(ai_message_list(), &item)) {
        debug_printf("\nERROR: combatai_msg: Couldn't find message # %d for %s", number,
                     critter_display_name(critter));
        return -1;
    }
    debug_printf("%s said message %d\n", critter_display_name(critter), number);
    // strncpy leaves no terminator when the text fills the space, so the last byte is set by hand.
    // Longer lines are cut at 259 characters.
    std::strncpy(buffer, item.text, kTauntSize - 1);
    buffer[kTauntSize - 1] = '\0';
    return anim_reg_callback(buffer, critter, ai_show_taunt, delay);
}

int ai_show_taunt(void* buffer, Object* critter) {
    // One floating text at a time: while any is on the screen the new line is dropped, not queued.
    // The answer is 0 in either case.
    if (buffer == nullptr || critter == nullptr || text_object_count() > 0) return 0;
    AiPacket* packet = ai_packet_of(critter);
    Rect rect;
    if (text_object_create(critter, static_cast<const char*>(buffer), packet->font, packet->color,
                           packet->outline_color, &rect) == 0) {
        tile_redraw_rect(&rect, critter->elevation);
    }
    return 0;
}

void ai_print_message(Object* critter, Object* item, int n) {
    if (critter == nullptr) return;
    if (anim_begin(ANIM_BEGIN_ORDINARY) == 0) {
        anim_reg_animate(critter, 11, 0);
        // In combat the turn goes on only after the gesture has ended; outside it the animation
        // runs on by itself.
        if (anim_end() == 0 && combat_is_running()) wait_for(critter);
    }
    MessageListItem entry{};
    entry.number = n;
    if (!message_search(&misc_message_list, &entry)) return;
    char line[400];
    if (item != nullptr) {
        std::snprintf(line, sizeof(line), "%s %s %s.", critter_display_name(critter), entry.text,
                      obj_display_name(item));
    } else {
        std::snprintf(line, sizeof(line), "%s %s.", critter_display_name(critter), entry.text);
    }
    display_print(line);
}

// ------------------------------------------------------------ threat

int ai_attack_threat(Object* critter) {
    // Used to compare critters, not to predict damage. Melee damage 3, a weapon of 5 to 12 in
    // either hand and armour class 10 give 12 + 10 = 22. A critter that is knocked out or dead
    // counts 0, so nearly anyone outranks it.
    if (!critter_is_critter(critter)) return 0;
    if ((critter->data.critter.results & (DAM_KNOCKED_OUT | DAM_DEAD)) != 0) return 0;
    int best = stat_value(critter, STAT_MELEE_DAMAGE);
    for (Object* weapon : {inven_left_hand(critter), inven_right_hand(critter)}) {
        if (weapon == nullptr || item_kind_of(weapon) != kItemWeapon) continue;
        int min_damage = 0;
        int max_damage = 0;
        item_weapon_damage_range(weapon, &min_damage, &max_damage);
        best = std::max(best, max_damage);
    }
    return best + stat_value(critter, STAT_ARMOR_CLASS);
}

void ai_consider_attacker(Object* critter, Object* attacker) {
    if (critter == nullptr || attacker == nullptr) return;
    Object* current = critter->data.critter.who_hit_me;
    // The present enemy is kept on a tie, which stops a critter from swinging between two equally
    // dangerous attackers. Threats of 22 and 25 make it switch, 22 and 22 do not.
    if (current != nullptr && ai_attack_threat(current) >= ai_attack_threat(attacker)) return;
    critter_set_enemy(critter, attacker);
}

// ------------------------------------------------------------ weapons

bool ai_weapon_usable(Object* critter, Object* weapon, int hit_mode) {
    // Judges whether this critter could and would use the weapon: its arms, its art, its skill and
    // its preference. Ammunition, action points and range are left to the callers.
    if (critter == nullptr || weapon == nullptr) return false;
    const int32_t arms = critter->data.critter.results & (DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT);
    if (arms == (DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT)) return false;
    if (arms != 0 && item_weapon_two_handed(weapon)) return false;
    const int animation = item_weapon_attack_anim(weapon, hit_mode);
    // The picture needed is this critter making this attack with this kind of weapon in hand. Not
    // all critters have art for all weapons, and a weapon without it is refused.
    const Fid fid = art_fid_make(obj_art_type(critter), critter->fid & 0xFFF, animation,
                                 item_weapon_anim_code(weapon), critter->rotation + 1);
    if (!art_present(fid)) return false;
    const int skill = item_weapon_skill(weapon, hit_mode);
    // The packet's lowest acceptable chance to hit also serves as the lowest acceptable skill.
    if (skill_value(critter, skill) < ai_packet_of(critter)->min_to_hit) return false;
    const int attack_class = item_weapon_attack_class(weapon, hit_mode);
    const int* row = ai_weapon_preference_row(ai_packet_best_weapon(critter));
    // Zero entries are unused places in the preference row and must not match. A weapon whose
    // class is missing from the row is refused even if the critter could handle it.
    for (int i = 0; i < 5; ++i) {
        if (row[i] != 0 && row[i] == attack_class) return true;
    }
    return false;
}

bool ai_find_ammo(Object* critter, Object* weapon, Object** ammo_out) {
    if (ammo_out != nullptr) *ammo_out = nullptr;
    if (critter == nullptr || weapon == nullptr) return false;
    // True with *ammo_out still null: light is the charge here, so enough of it takes the place of
    // an ammunition object.
    if (weapon->pid == kSolarWeaponPid) return light_ambient_level() > kSolarChargeLevel;
    const Inventory& inventory = critter->inventory;
    for (int i = 0; i < inventory.length; ++i) {
        Object* item = inventory.items[i].item;
        if (item == nullptr || item_kind_of(item) != kItemAmmo) continue;
        if (item_weapon_ammo_fits(weapon, item)) {
            if (ammo_out != nullptr) *ammo_out = item;
            return true;
        }
        if (item_weapon_anim_code(weapon) == 0 ||
            item_attack_range(critter, HIT_MODE_RIGHT_WEAPON_PRIMARY) < 3) {
            inven_unwield(critter, 1, 1);
        }
    }
    return false;
}

void ai_refill_weapon_ammo(Object* critter, int announce) {
    if (critter == nullptr) return;
    Object* weapon = inven_right_hand(critter);
    if (weapon == nullptr || item_kind_of(weapon) != kItemWeapon) return;
    // A full weapon is left alone, so calling this again for the same critter costs nothing.
    if (item_ammo_count(weapon) >= item_ammo_capacity(weapon)) return;
    Object* ammo = nullptr;
    if (!ai_find_ammo(critter, weapon, &ammo)) return;
    if (ammo == nullptr && weapon->pid != kSolarWeaponPid) return;
    const int left = item_weapon_load_ammo(weapon, ammo);
    // Loading answers -1 when nothing was loaded and 0 when the ammunition object was used up;
    // only then does one leave the stack. More than 0 leaves the rest in the inventory.
    if (left == 0 && ammo != nullptr && item_remove_count(critter, ammo, 1) == 0) obj_destroy(ammo, nullptr);
    // Sound and message are for the player's companions; others reload in silence. Unlike
    // load_weapon, this takes no action points.
    if (left == -1 || !partyMemberIsMember(critter)) return;
    const char* sound = gsound_build_weapon_sfx_name(0, weapon, HIT_MODE_RIGHT_WEAPON_PRIMARY, nullptr);
    if (sound != nullptr) gsound_play_sfx_file_volume(sound, gsound_compute_relative_volume(critter));
    if (announce != 0) ai_print_message(critter, weapon, 5002);
}

Object* ai_find_nearby_item(Object* critter, int kind) {
    if (critter == nullptr || critter_body_type(critter) != 0) return nullptr;
    // Perception 6 gives a search radius of 11 hexes.
    const int reach = stat_value(critter, STAT_PERCEPTION) + 5;
    AiPacket* packet = ai_packet_of(critter);
    Object* weapon = inven_right_hand(critter);
    const bool heals = critter_kill_kind(critter) >= 0 && critter_kill_kind(critter) <= 4 &&
                       stat_value(critter, STAT_INTELLIGENCE) > 2;
    Object* best = nullptr;
    int best_distance = 0;
    // Row and column below are computed from the tile, so a critter without a place on the grid
    // has to leave first.
    if (critter->tile < 0 || critter->tile >= kTileGridSize) return nullptr;
    // A hex step moves at most one row and one column: the hexes within reach
    // lie in this box, read in the grid's own order.
    const int row = critter->tile / kTileGridWidth;
    const int column = critter->tile % kTileGridWidth;
    const int first_row = std::max(0, row - reach);
    const int last_row = std::min(kTileGridSize / kTileGridWidth - 1, row + reach);
    const int first_column = std::max(0, column - reach);
    const int last_column = std::min(kTileGridWidth - 1, column + reach);
    // Items lying there, gathered first: the checks below may walk objects
    // themselves.
    static std::vector<Object*> near;
    near.clear();
    // Hexes of the box beyond reach are skipped: the hex distance in the
    // grid's axial coordinates (column, row less half the column).
    const int axial = row - (column + 1) / 2;
    const auto within = [&](int r, int c) {
        const int dq = c - column;
        const int ds = r - (c + 1) / 2 - axial;
        return std::abs(dq) <= reach && std::abs(ds) <= reach && std::abs(dq + ds) <= reach;
    };
    // Only the tiles that hold items are read, in tile order (row by row).
    const int last_tile = last_row * kTileGridWidth + last_column;
    for (int t = obj_next_item_tile(first_row * kTileGridWidth + first_column); t != -1 && t <= last_tile;
         t = obj_next_item_tile(t + 1)) {
        const int c = t % kTileGridWidth;
        // The walk runs through tile numbers, so between two rows of the box it also meets tiles
        // left and right of it; the column test drops those before the distance is worked out.
        if (c < first_column || c > last_column || !within(t / kTileGridWidth, c)) continue;
        for (ObjectListNode* node = obj_tile_list(t); node != nullptr; node = node->next) {
            Object* obj = node->obj;
            // An item inside somebody's inventory has an owner and is not lying there to be taken.
            if (obj->elevation != critter->elevation || obj->owner != nullptr || obj->tile == -1 ||
                pid_kind(obj->pid) != kProtoItem || !art_type_shown(obj_art_type(obj))) {
                continue;
            }
            near.push_back(obj);
        }
    }
    for (Object* obj : near) {
        const int d = distance(critter, obj);
        // Distance is tested before the costlier question whether the item is wanted. Of two
        // equally near items the one with the lower tile number stays.
        if (d > reach || (best != nullptr && d >= best_distance)) continue;
        bool wanted = false;
        if (kind == kItemWeapon) {
            wanted = item_kind_of(obj) == kItemWeapon &&
                     ai_weapon_usable(critter, obj, HIT_MODE_RIGHT_WEAPON_PRIMARY);
        } else if (kind == kItemAmmo) {
            wanted = item_kind_of(obj) == kItemAmmo && weapon != nullptr &&
                     item_weapon_ammo_fits(weapon, obj);
        } else {
            // Drugs and miscellaneous items are judged by pid alone: those the packet desires, and
            // the healing ones for a critter that can use them. Asking for either kind can
            // therefore return the same object.
            for (int32_t pid : packet->chem_primary_desire) wanted = wanted || obj->pid == pid;
            if (!wanted && heals) {
                wanted = obj->pid == kHealingPids[0] || obj->pid == kHealingPids[1] ||
                         obj->pid == kHealingPids[2];
            }
        }
        if (wanted) {
            best = obj;
            best_distance = d;
        }
    }
    return best;
}

// ------------------------------------------------------------ friendly fire

namespace {

constexpr Pid kNoFriendlyCheckPid = 0x010001E0;

// Whether a weapon's strongest hit gets through a critter's protection: what
// is left above the threshold, less the share the resistance stops.
bool weapon_hurts(Object* weapon, Object* critter) {
    // Maximum damage 20 against threshold 5 and resistance 40 leaves 15 * 60 / 100 = 9, so it
    // hurts. Maximum 6 leaves 1 * 60 / 100, rounded down to 0, and the critter counts as
    // protected.
    int min_damage = 0;
    int max_damage = 0;
    item_weapon_damage_range(weapon, &min_damage, &max_damage);
    const int type = item_weapon_damage_type(nullptr, weapon);
    if (type < 0 || type > 6) return false;
    const int threshold = stat_value(critter, STAT_DAMAGE_THRESHOLD + type);
    const int resistance = stat_value(critter, STAT_DAMAGE_RESISTANCE + type);
    return static_cast<long long>(max_damage - threshold) * (100 - resistance) / 100 > 0;
}

bool is_teammate_at_risk(Object* shooter, Object* target, Object* other, Object* weapon) {
    return other != shooter && other != target && alive(other) &&
           other->data.critter.team == shooter->data.critter.team && weapon_hurts(weapon, other);
}

// True when the attack would endanger the given friend or a teammate whom the weapon can hurt.
// Explosives are judged by distance from the target, bursts by a trial attack; other attacks pass
// at once. If only the shooter stands too near, back tells how many hexes to retreat, and without
// back that counts as danger too.
bool friendly_fire(Object* shooter, Object* weapon, int hit_mode, Object* target, Object* friend_,
                   int* back) {
    if (back != nullptr) *back = 0;
    if (shooter == nullptr || weapon == nullptr || target == nullptr) return false;
    if (shooter->pid == kNoFriendlyCheckPid) return false;
    int radius = item_weapon_explosive_kind(weapon, hit_mode) != 0 ? item_weapon_blast_radius(weapon) : 0;
    if (radius == 0) {
        const int animation = item_weapon_attack_anim(weapon, hit_mode);
        if (animation != kAnimFireBurst && animation != kAnimFireContinuous) return false;
        // The burst is worked out into a local record just to learn who else it would strike. The
        // record is then thrown away, so nobody is harmed by asking.
        AttackRecord burst;
        combat_attack_init(&burst, shooter, target, hit_mode, HIT_LOCATION_TORSO);
        int hits = 0;
        int rounds = 0;
        attack_burst(&burst, 500, &hits, &rounds, animation);
        for (int i = 0; i < burst.extras_count; ++i) {
            // The named friend counts at once, without asking whether the weapon would get through
            // his protection; other teammates must be alive and able to be hurt.
            Object* extra = burst.extras[i];
            if (friend_ != nullptr && extra == friend_) {
                debug_printf("Friendly was in the way!");
                return true;
            }
            if (is_teammate_at_risk(shooter, target, extra, weapon)) return true;
        }
        return false;
    }
    const int intelligence = stat_value(shooter, STAT_INTELLIGENCE);
    // Dull critters underestimate the blast: intelligence 3 turns a radius of 4 into 2, and
    // teammates 3 hexes from the target are then overlooked.
    if (intelligence < 5) radius = std::max(0, radius - (5 - intelligence));
    if (friend_ != nullptr && distance(friend_, target) <= radius) return true;
    for (Object* other : g_list) {
        if (distance(other, target) <= radius && is_teammate_at_risk(shooter, target, other, weapon)) {
            return true;
        }
    }
    const int own = distance(shooter, target);
    // Radius 4 with the target 2 hexes away gives 4 - 2 + 1 = 3 steps back, which ends 5 hexes
    // away, just outside. Teammates were checked first, so a retreat is only proposed when nobody
    // else is at risk.
    if (own <= radius) {
        if (back == nullptr) return true;
        *back = radius - own + 1;
    }
    return false;
}

}  // namespace

// With back given, false does not yet mean the shooter is far enough away: the caller must also
// look at *back.
bool ai_friendly_fire_check(Object* critter, Object* weapon, int hit_mode, Object* target, int* back) {
    return friendly_fire(critter, weapon, hit_mode, target, nullptr, back);
}

bool ai_friendly_fire_for(Object* shooter, Object* target, Object* friend_, Object* weapon) {
    return friendly_fire(shooter, weapon, HIT_MODE_RIGHT_WEAPON_PRIMARY, target, friend_, nullptr);
}

// ------------------------------------------------------------ positions

int ai_avoid_line_of_fire(Object* critter, Object* target, int* tile) {
    if (critter == nullptr || target == nullptr || tile == nullptr || g_list.empty()) return -1;
    // A critter gives way only to teammates shooting at the same target who are at least as
    // dangerous as itself; weaker ones do not make it move.
    const int threat = ai_attack_threat(critter);
    std::vector<Object*> shooters;
    for (Object* other : g_list) {
        if (other == critter || !alive(other)) continue;
        if (other->data.critter.team != critter->data.critter.team) continue;
        if (combat_slot_last_target(other) != target || ai_attack_threat(other) < threat) continue;
        shooters.push_back(other);
    }
    std::stable_sort(shooters.begin(), shooters.end(), [critter](Object* a, Object* b) {
        return distance(critter, a) < distance(critter, b);
    });
    int budget = stat_value(critter, STAT_INTELLIGENCE);
    std::vector<int> candidates;
    for (Object* shooter : shooters) {
        if (budget <= 0) break;
        // The player may fight with either hand, so the interface is asked which is in use; other
        // critters attack with the right.
        const int hand_mode = shooter == obj_dude && intface_get_current_hand() == 0
                                  ? HIT_MODE_LEFT_WEAPON_PRIMARY
                                  : HIT_MODE_RIGHT_WEAPON_PRIMARY;
        // Someone who fights at arm's length has no line of fire to keep free.
        if (item_attack_range(shooter, hand_mode) <= 1) continue;
        Object* first = shooter;
        anim_make_straight_path(shooter, shooter->tile, target->tile, nullptr, &first, 32);
        Object* weapon = item_hand_item(shooter, hand_mode);
        // The critter is in the way when it is the first thing the straight shot meets, or when
        // the blast or burst would catch it.
        if (first == critter || ai_friendly_fire_for(shooter, target, critter, weapon)) {
            debug_printf("In the way!");
            // The two ways aside are taken from the shooter's facing, not the critter's: rotation
            // 0 gives directions 1 and 5. The search ends with the nearest shooter whose way is
            // blocked.
            candidates.push_back(tile_step(critter->tile, (shooter->rotation + 1) % 6, 1));
            candidates.push_back(tile_step(critter->tile, (shooter->rotation + 5) % 6, 1));
            budget -= 2;
            break;
        }
    }
    int best = -1;
    int best_distance = 0;
    for (int candidate : candidates) {
        if (candidate == -1 || obj_blocker_at_tile(critter, candidate, critter->elevation) != nullptr) {
            continue;
        }
        // *tile comes in as the place the critter wants to reach, and the free side step nearest
        // to it wins. If both are blocked or off the grid, *tile stays as it was and the answer is
        // still 0.
        const int d = tile_hex_distance(candidate, *tile);
        if (best == -1 || d < best_distance) {
            best = candidate;
            best_distance = d;
        }
    }
    if (best != -1) *tile = best;
    return 0;
}

// 0 means the critter walked, though perhaps only part of the way; -1 means it did not, including
// when it already stands beside the target. n limits the points spent.
int ai_move_toward(Object* critter, Object* target, int n, int taunt) {
    if (critter == nullptr || target == nullptr || n <= 0) return -1;
    const int setting = ai_packet_distance(critter);
    if (setting == AI_DISTANCE_STAY) return -1;
    if (setting == AI_DISTANCE_STAY_CLOSE && target != obj_dude) {
        // A critter told to stay close may go after an enemy only while one of the two is within 5
        // hexes of the player: at 7 hexes, with the target at 9, it is refused; with the target at
        // 4 it may go.
        const int from_player = distance(critter, obj_dude);
        if (from_player > 5 && distance(target, obj_dude) > 5 && from_player + n > 5) return -1;
    }
    if (distance(critter, target) <= 1) return -1;
    if (anim_begin(ANIM_BEGIN_ORDINARY) == -1) return -1;
    if (taunt != 0) combatai_msg(critter, nullptr, AI_TAUNT_MOVE, 0);
    Object* goal = target;
    const bool multi_hex = (target->flags & OBJECT_MULTIHEX) != 0;
    // A large target would block the way to its own tile, so it stops blocking for both searches.
    // The flag is taken off again before anything moves.
    if (multi_hex) target->flags |= OBJECT_NO_BLOCK;
    if (find_path(critter, critter->tile, target->tile, nullptr) == 0) {
        // A second search through critters names the one in the way.
        unsigned char directions[kPathMaxDirections];
        const int steps = anim_make_path_func(critter, critter->tile, target->tile, directions, 0,
                                              obj_blocker_passing_critter);
        int at = critter->tile;
        // The first critter standing on that path becomes the goal in place of the target, and the
        // loop ends. Walking up to it brings the mover as near as the blocked way allows.
        for (int i = 0; i < steps && goal == target; ++i) {
            at = tile_step(at, directions[i], 1);
            Object* in_way = obj_blocker_at_tile(critter, at, critter->elevation);
            if (in_way != nullptr && in_way != target && critter_is_critter(in_way)) goal = in_way;
        }
    }
    if (multi_hex) target->flags &= ~OBJECT_NO_BLOCK;
    int tile = goal->tile;
    // Only a walk to the real target is shifted out of teammates' lines of fire; behind a blocking
    // critter the tile stays as it is.
    if (goal == target) ai_avoid_line_of_fire(critter, target, &tile);
    const Fid run_fid = art_fid_make(obj_art_type(critter), critter->fid & 0xFFF, kAnimRun,
                                     (critter->fid >> 12) & 0xF, critter->rotation + 1);
    // Running needs a walk of at least half the maximum points, for example 4 of 9, and running
    // art for this critter with what it holds; otherwise it walks.
    const bool run = n >= stat_value(critter, STAT_MAX_ACTION_POINTS) / 2 && art_present(run_fid);
    int result;
    if ((goal->flags & OBJECT_MULTIHEX) != 0) {
        result = run ? anim_reg_run_to_obj(critter, goal, n, 0) : anim_reg_move_to_obj(critter, goal, n, 0);
    } else {
        result = run ? anim_reg_run_to_tile(critter, tile, critter->elevation, n, 0)
                     : anim_reg_move_to_tile(critter, tile, critter->elevation, n, 0);
    }
    if (result == -1 || anim_end() == -1) return -1;
    wait_for(critter);
    return 0;
}

void ai_move_by_distance(Object* critter, Object* target) {
    if (critter == nullptr || critter->data.critter.ap <= 0) return;
    // A slain target is treated as none, so nobody charges or backs away from a body.
    if (target != nullptr && critter_is_slain(target)) target = nullptr;
    switch (ai_packet_distance(critter)) {
    case AI_DISTANCE_STAY_CLOSE: {
        const int from_player = distance(critter, obj_dude);
        // A companion 8 hexes from the player walks 3 to come within 5. One whose recorded
        // attacker is the player stays away.
        if (critter->data.critter.who_hit_me != obj_dude && from_player > 5) {
            ai_move_toward(critter, obj_dude, from_player - 5, 0);
        }
        break;
    }
    case AI_DISTANCE_CHARGE:
        // The whole of the remaining points may go into closing in, which can leave nothing for an
        // attack this turn.
        if (target != nullptr) ai_move_toward(critter, target, critter->data.critter.ap, 1);
        break;
    case AI_DISTANCE_SNIPE:
        // Nearer than 10 hexes, the critter backs off towards a distance of 10 as far as its
        // points reach.
        if (target != nullptr && distance(critter, target) < 10) ai_move_away(critter, target, 10);
        break;
    default: break;
    }
    if (target == nullptr) return;
    int tile = critter->tile;
    // Whatever the setting did, the critter finally steps out of a teammate's line of fire. Its
    // own tile goes in, and a changed one means a side step was found.
    if (ai_avoid_line_of_fire(critter, target, &tile) == 0 && tile != critter->tile) {
        if (anim_begin(ANIM_BEGIN_ORDINARY) == -1) return;
        anim_reg_move_to_tile(critter, tile, critter->elevation, critter->data.critter.ap, 0);
        if (anim_end() == 0) wait_for(critter);
    }
}

// ------------------------------------------------------------ choosing weapons

namespace {

constexpr int32_t kNoDropFlag = 0x08000000;
constexpr Pid kFlarePid = 79;
// Larger than the places 0 to 4 in a preference row, so a weapon with a ranked class comes before
// an unranked one.
constexpr int kUnranked = 1000;

bool has_no_drop_flag(Object* weapon) {
    Proto* proto = nullptr;
    if (weapon == nullptr || proto_ptr(weapon->pid, &proto) == -1 || proto == nullptr) return false;
    return (proto->item.common.extended_flags & kNoDropFlag) != 0;
}

bool class_preferred(Object* critter, int attack_class) {
    const int* row = ai_weapon_preference_row(ai_packet_best_weapon(critter));
    for (int i = 0; i < 5; ++i) {
        if (row[i] != 0 && row[i] == attack_class) return true;
    }
    return false;
}

int class_rank(Object* critter, int attack_class) {
    const int* row = ai_weapon_preference_row(ai_packet_best_weapon(critter));
    for (int i = 0; i < 5; ++i) {
        if (row[i] != 0 && row[i] == attack_class) return i;
    }
    return kUnranked;
}

// Only looks: nothing is handed out and the critter's hands are not touched, so weapons can be
// compared with it freely.
bool has_fitting_ammo(Object* critter, Object* weapon) {
    const Inventory& inventory = critter->inventory;
    for (int i = 0; i < inventory.length; ++i) {
        Object* item = inventory.items[i].item;
        if (item != nullptr && item_kind_of(item) == kItemAmmo && item_weapon_ammo_fits(weapon, item)) {
            return true;
        }
    }
    return false;
}

// Rank in the preference row (kUnranked when friendly fire objects) and the
// damage figure of a weapon against a target.
void weigh(Object* critter, Object* weapon, Object* target, int* rank, int* figure) {
    if (weapon == nullptr) {
        // Fists are ranked only when the target stands on a neighbouring hex; from further away
        // nothing at all beats no weapon.
        const bool close = target != nullptr && distance(critter, target) <= 1;
        *rank = close ? class_rank(critter, ATTACK_CLASS_UNARMED) : kUnranked;
        *figure = 0;
        return;
    }
    *rank = class_rank(critter, item_weapon_attack_class(weapon, HIT_MODE_RIGHT_WEAPON_PRIMARY));
    if (ai_friendly_fire_check(critter, weapon, HIT_MODE_RIGHT_WEAPON_PRIMARY, target, nullptr)) {
        *rank = kUnranked;
    }
    int min_damage = 0;
    int max_damage = 0;
    item_weapon_damage_range(weapon, &min_damage, &max_damage);
    long long value = (max_damage - min_damage) / 2;
    if (item_weapon_area_damage(weapon) && target != nullptr) {
        const int radius = item_weapon_blast_radius(weapon);
        int reached = 0;
        for (Object* other : g_list) {
            if (other != target && alive(other) && distance(other, target) <= radius) ++reached;
        }
        // Everyone living within the blast adds one more share: a value of 10 with two others near
        // the target becomes 30. A perk then makes it 150, and the limit below keeps later
        // subtractions within int.
        value *= 1 + reached;
    }
    if (item_weapon_perk(weapon) != -1) value *= 5;
    *figure = static_cast<int>(std::min<long long>(value, 1 << 24));
}

}  // namespace

int ai_pick_hit_mode(Object* critter, Object* weapon, Object* target) {
    if (weapon == nullptr) return HIT_MODE_PUNCH;
    constexpr int kPrimary = HIT_MODE_RIGHT_WEAPON_PRIMARY;
    constexpr int kSecondary = HIT_MODE_RIGHT_WEAPON_SECONDARY;
    // Without a secondary attack, or with one this critter cannot use, the choice is over before
    // the packet's settings matter.
    if (item_weapon_attack_class(weapon, kSecondary) == ATTACK_CLASS_NONE ||
        !ai_weapon_usable(critter, weapon, kSecondary)) {
        return kPrimary;
    }
    AiPacket* packet = ai_packet_of(critter);
    int mode = packet->area_attack_mode;
    if (mode == AI_AREA_BE_SURE || mode == AI_AREA_BE_CAREFUL || mode == AI_AREA_BE_ABSOLUTELY_SURE) {
        // The three careful settings need 85, 50 or 95 percent to hit and nobody friendly in
        // danger. A chance of 60 passes only for AI_AREA_BE_CAREFUL.
        const int need = mode == AI_AREA_BE_SURE ? 85 : mode == AI_AREA_BE_CAREFUL ? 50 : 95;
        if (target == nullptr || combat_to_hit(critter, target, HIT_LOCATION_TORSO, kSecondary) < need ||
            ai_friendly_fire_check(critter, weapon, kSecondary, target, nullptr)) {
            return kPrimary;
        }
        mode = AI_AREA_ALWAYS;
    } else if (mode == -1 || mode > AI_AREA_BE_ABSOLUTELY_SURE) {
        // With no setting given, a critter of intelligence 6 or more keeps to the primary attack
        // at 10 hexes and beyond; otherwise the secondary is a matter of luck.
        if (stat_value(critter, STAT_INTELLIGENCE) >= 6 && target != nullptr && distance(critter, target) >= 10) {
            return kPrimary;
        }
        mode = AI_AREA_SOMETIMES;
    }
    if (mode == AI_AREA_SOMETIMES) {
        // A frequency of 3 means one time in three. Values below 1 are raised to 1, which always
        // passes and keeps the roll's range valid.
        if (roll_range(1, std::max(1, packet->secondary_freq)) != 1) return kPrimary;
        mode = AI_AREA_ALWAYS;
    }
    const int attack_class = item_weapon_attack_class(weapon, kSecondary);
    if (!class_preferred(critter, attack_class)) return kPrimary;
    if (attack_class != ATTACK_CLASS_THROWN) return kSecondary;
    // A thrown secondary only with another usable weapon, or by a slip of wits.
    const Inventory& inventory = critter->inventory;
    for (int i = 0; i < inventory.length; ++i) {
        Object* item = inventory.items[i].item;
        if (item != nullptr && item != weapon && item_kind_of(item) == kItemWeapon &&
            ai_weapon_usable(critter, item, kPrimary)) {
            return kSecondary;
        }
    }
    return stat_roll_check(critter, STAT_INTELLIGENCE, 0, nullptr) < 2 ? kSecondary : kPrimary;
}

Object* ai_better_weapon(Object* critter, Object* best, Object* candidate, Object* target) {
    if (critter == nullptr) return best;
    if (ai_packet_best_weapon(critter) == AI_WEAPON_RANDOM) {
        return roll_range(1, 2) == 1 ? best : candidate;
    }
    // A weapon that carries this flag wins whatever its damage, and if both do the present best
    // stays.
    if (has_no_drop_flag(best)) return best;
    if (has_no_drop_flag(candidate)) return candidate;
    int best_rank = 0;
    int best_figure = 0;
    int candidate_rank = 0;
    int candidate_figure = 0;
    weigh(critter, best, target, &best_rank, &best_figure);
    weigh(critter, candidate, target, &candidate_rank, &candidate_figure);
    if (best_rank != candidate_rank) {
        if (candidate != nullptr && candidate->pid == kFlarePid) return best;
        if (best != nullptr && best->pid == kFlarePid) return candidate;
        const int preference = ai_packet_best_weapon(critter);
        // Without a preference, or with one beyond AI_WEAPON_UNARMED, a clear difference in damage
        // outweighs the order of classes: figures 20 and 12 decide by damage, 14 and 12 by rank,
        // where the lower number is better.
        if ((preference == -1 || preference > AI_WEAPON_UNARMED) &&
            std::abs(best_figure - candidate_figure) > 5) {
            return candidate_figure > best_figure ? candidate : best;
        }
        return candidate_rank < best_rank ? candidate : best;
    }
    // Figures within 5 of each other count as equal and the price decides: 12 and 9 with costs 200
    // and 750 choose the second weapon. At the same price the present best stays.
    if (std::abs(best_figure - candidate_figure) <= 5) {
        const int best_cost = best != nullptr ? item_cost(best) : 0;
        const int candidate_cost = candidate != nullptr ? item_cost(candidate) : 0;
        return candidate_cost > best_cost ? candidate : best;
    }
    return candidate_figure > best_figure ? candidate : best;
}

Object* ai_find_best_weapon(Object* critter, int check, Object* target) {
    if (critter == nullptr) return nullptr;
    const int body = critter_body_type(critter);
    if (body != 0 && body != 2 && critter->pid != 0x01000098) return nullptr;
    Object* held = inven_right_hand(critter);
    Object* best = nullptr;
    const Inventory& inventory = critter->inventory;
    for (int i = 0; i < inventory.length; ++i) {
        Object* weapon = inventory.items[i].item;
        // The weapon in hand is left out, as callers want something to change to. Null can thus
        // mean that the held weapon is the only good one.
        if (weapon == nullptr || weapon == held || item_kind_of(weapon) != kItemWeapon) continue;
        if (check != 0 && item_weapon_primary_ap(weapon) > critter->data.critter.ap) continue;
        if (!ai_weapon_usable(critter, weapon, HIT_MODE_RIGHT_WEAPON_PRIMARY)) continue;
        // An empty gun is useful only with ammunition for it in the inventory.
        if (item_weapon_attack_class(weapon, HIT_MODE_RIGHT_WEAPON_PRIMARY) == ATTACK_CLASS_RANGED &&
            item_ammo_count(weapon) <= 0 && !has_fitting_ammo(critter, weapon)) {
            continue;
        }
        best = best == nullptr ? weapon : ai_better_weapon(critter, best, weapon, target);
    }
    return best;
}

// ------------------------------------------------------------ enemies

namespace {

bool reachable_or_attackable(Object* critter, Object* other) {
    // Being able to walk there is enough, and so is an attack from where the critter stands; the
    // second covers enemies behind something that stops feet but not shots.
    if (find_path(critter, critter->tile, other->tile, nullptr) > 0) return true;
    return combat_check_attack(critter, other, HIT_MODE_RIGHT_WEAPON_PRIMARY, 0) == 0;
}

bool fleeing(Object* critter) {
    return critter != nullptr && (critter->data.critter.combat_state & AI_STATE_FLEEING) != 0;
}

}  // namespace

// Critters outside the party turn on a living attacker at once, with no test whether they can
// notice or reach him. Party members follow their attack_who setting. Otherwise up to four
// candidates are gathered, ordered and tested. Not a pure question: it reorders g_list and may
// clear who_hit_me.
Object* ai_danger_source(Object* critter) {
    if (critter == nullptr) return nullptr;
    ObjectCritterData& data = critter->data.critter;
    const bool member = partyMemberIsMember(critter);
    const int attack_who = ai_packet_attack_who(critter);
    bool avoid_fleeing = false;
    if (member) {
        const int disposition = ai_packet_disposition(critter);
        avoid_fleeing = disposition >= 0 && disposition <= 3 &&
                        ai_packet_distance(critter) != AI_DISTANCE_CHARGE;
        if (attack_who == AI_ATTACK_WHOMEVER_ATTACKING_ME) {
            Object* candidate = combat_slot_last_target(obj_dude);
            if (candidate != nullptr && candidate->data.critter.team != data.team) {
                // The player's attacker's tile, or the target's when nobody hit
                // the player.
                Object* attacker = obj_dude->data.critter.who_hit_me;
                const int tile = attacker != nullptr ? attacker->tile : candidate->tile;
                if (find_path(critter, critter->tile, tile, nullptr) > 0 ||
                    combat_check_attack(critter, candidate, HIT_MODE_RIGHT_WEAPON_PRIMARY, 0) == 0) {
                    if (!(avoid_fleeing && fleeing(critter))) return candidate;
                } else {
                    debug_printf("\nai_danger_source: %s couldn't attack at target!  Picking alternate!",
                                 critter_display_name(critter));
                }
            }
        } else if (attack_who == AI_ATTACK_STRONGEST || attack_who == AI_ATTACK_WEAKEST ||
                   attack_who == AI_ATTACK_CLOSEST) {
            // Forgetting the last attacker leaves the choice to strength, weakness or distance;
            // otherwise whoever hit last would be a candidate on his own account.
            data.who_hit_me = nullptr;
        }
    }

    Object* candidates[4] = {nullptr, nullptr, nullptr, nullptr};
    Object* hitter = data.who_hit_me;
    // Nearest first, so that each search below stops at the nearest critter that fits.
    ai_sort_by_distance(critter);
    if (hitter != nullptr && hitter != critter) {
        if (alive(hitter)) {
            if (!member || attack_who == AI_ATTACK_WHOMEVER) return hitter;
            candidates[0] = hitter;
        } else if (hitter->data.critter.team != data.team) {
            // A slain attacker from another team is answered with his nearest living teammate.
            for (Object* other : g_list) {
                if (alive(other) && other->data.critter.team == hitter->data.critter.team) {
                    candidates[0] = other;
                    break;
                }
            }
        }
    }
    for (Object* other : g_list) {
        // Slot 1 takes a critter whose recorded attacker is this one, slot 2 the living outside
        // attacker of a teammate, slot 3 an outsider attacked by this team. The same critter may
        // fill several slots; it is then merely tested again.
        if (candidates[1] != nullptr && candidates[2] != nullptr && candidates[3] != nullptr) break;
        if (other == critter || !alive(other)) continue;
        const ObjectCritterData& od = other->data.critter;
        if (candidates[1] == nullptr && od.who_hit_me == critter) candidates[1] = other;
        if (candidates[2] == nullptr && od.team == data.team && od.who_hit_me != nullptr &&
            alive(od.who_hit_me) && od.who_hit_me->data.critter.team != data.team) {
            candidates[2] = od.who_hit_me;
        }
        if (candidates[3] == nullptr && od.team != data.team && od.who_hit_me != nullptr &&
            od.who_hit_me->data.critter.team == data.team) {
            candidates[3] = other;
        }
    }
    if (avoid_fleeing) {
        for (Object*& candidate : candidates) {
            if (fleeing(candidate)) candidate = nullptr;
        }
    }
    std::stable_sort(std::begin(candidates), std::end(candidates), [&](Object* a, Object* b) {
        // Empty slots sort to the end. Two empty ones compare as equal, as the sort demands, and
        // equal candidates keep the order of their slots.
        if (a == nullptr || b == nullptr) return a != nullptr && b == nullptr;
        if (attack_who == AI_ATTACK_STRONGEST) return ai_attack_threat(a) > ai_attack_threat(b);
        if (attack_who == AI_ATTACK_WEAKEST) return ai_attack_threat(a) < ai_attack_threat(b);
        return distance(critter, a) < distance(critter, b);
    });
    for (Object* candidate : candidates) {
        // The best candidate is not simply taken: it must be noticed and be reachable or open to
        // attack, or the next one gets its chance. Null when none passes.
        if (candidate == nullptr || !ai_can_notice(critter, candidate)) continue;
        if (reachable_or_attackable(critter, candidate)) return candidate;
        debug_printf("\nai_danger_source: I couldn't get at my target!  Picking alternate!");
    }
    return nullptr;
}

bool ai_wants_to_join(Object* critter) {
    input_pump();
    if (critter == nullptr || (critter->flags & OBJECT_HIDDEN) != 0) return false;
    if (critter->elevation != obj_dude->elevation) return false;
    ObjectCritterData& data = critter->data.critter;
    if ((data.results & (DAM_KNOCKED_OUT | DAM_DEAD)) != 0) return false;
    // Damage taken brings a critter in at once, before its script is asked and whether or not it
    // is aware.
    if (data.damage_last_turn > 0) return true;
    if (critter->sid != -1) {
        scr_set_source_target(critter->sid, nullptr, nullptr);
        scr_set_fixed_param(critter->sid, 5);
        // The script runs before the awareness test, so a change it makes to combat_state already
        // counts for this answer.
        exec_script_proc(critter->sid, kProcCombat);
    }
    if ((data.combat_state & AI_STATE_AWARE) != 0) return true;
    const int32_t both = AI_STATE_LEAVING | AI_STATE_FLEEING;
    // A critter with both flags left an earlier part of the fight; it returns only if it finds
    // somebody to fight.
    return (data.combat_state & both) == both && ai_danger_source(critter) != nullptr;
}

bool ai_agrees_to_end_combat(Object* critter) {
    input_pump();
    if (critter == nullptr) return true;
    const ObjectCritterData& data = critter->data.critter;
    if ((data.combat_state & (AI_STATE_LEAVING | AI_STATE_FLEEING)) != 0) return true;
    if ((data.results & (DAM_KNOCKED_OUT | DAM_DEAD)) != 0) return true;
    Object* danger = ai_danger_source(critter);
    // The danger is tested again because ai_danger_source can return an attacker the critter does
    // not notice, and such an enemy is no reason to prolong the fight.
    return danger == nullptr || !ai_can_notice(critter, danger);
}

// ------------------------------------------------------------ items

namespace {

constexpr int kDarkLevel = 55705;
constexpr int kMiscUsesUp = 5001;
constexpr int kMiscReloads = 5002;

bool is_healing_drug(Pid pid) {
    return pid == kHealingPids[0] || pid == kHealingPids[1] || pid == kHealingPids[2];
}

// Takes one drug of a stack: its effects, then the dose leaves the
// inventory. 2 action points.
bool take_drug(Object* critter, Object* drug) {
    // A drug that cannot be used stays in the inventory and costs nothing.
    if (item_use_drug(critter, drug) == -1) return false;
    if (item_remove_count(critter, drug, 1) == 0) obj_destroy(drug, nullptr);
    ObjectCritterData& data = critter->data.critter;
    data.ap = std::max(0, data.ap - 2);
    return true;
}

// The first drug of the inventory that passes the filter.
template <typename Filter>
Object* find_drug(Object* critter, Filter filter) {
    const Inventory& inventory = critter->inventory;
    for (int i = 0; i < inventory.length; ++i) {
        Object* item = inventory.items[i].item;
        if (item != nullptr && item_kind_of(item) == kItemDrug && filter(item)) return item;
    }
    return nullptr;
}

bool can_pay(Object* critter, int hit_mode, bool aimed) {
    return item_attack_ap_cost(critter, hit_mode, aimed) <= critter->data.critter.ap;
}

void play_weapon_sound(Object* critter, Object* weapon, int action, int hit_mode) {
    const char* name = gsound_build_weapon_sfx_name(action, weapon, hit_mode, nullptr);
    if (name != nullptr) gsound_play_sfx_file_volume(name, gsound_compute_relative_volume(critter));
}

}  // namespace

Object* ai_pick_up_item(Object* critter, Object* item) {
    if (critter == nullptr || item == nullptr) return nullptr;
    // Picking up may change or merge the object, so its id is noted first and the item looked up
    // in the inventory afterwards. Callers must go on with the returned pointer, not with the one
    // they passed; null means the item is not there.
    const int id = item->id;
    if (action_pick_up(critter, item) != 0) return nullptr;
    wait_for(critter);
    combat_wait_for_animations();
    return inven_find_id(critter, id);
}

void ai_use_chems(Object* critter) {
    if (critter == nullptr || critter_body_type(critter) != 0) return;
    Object* wanted = combat_slot_item_target(critter);
    if (wanted != nullptr) {
        // The wish is cleared before the attempt, so an item that cannot be had is not tried again
        // on the next turn.
        combat_slot_set_item_target(critter, nullptr);
        ai_pick_up_item(critter, wanted);
    }
    AiPacket* packet = ai_packet_of(critter);
    int threshold = 0;
    int chance = 0;
    switch (packet->chem_use) {
    case AI_CHEM_STIMS_WHEN_HURT_LITTLE: threshold = 60; break;
    case AI_CHEM_STIMS_WHEN_HURT_LOTS: threshold = 30; break;
    case AI_CHEM_SOMETIMES:
        threshold = 50;
        // Chance stays 0 in the other rounds, so a drug beyond healing is considered only in
        // rounds 3, 6, 9 and so on.
        if (combat_round() % 3 == 0) chance = 25;
        break;
    case AI_CHEM_ANYTIME:
        threshold = 50;
        if (combat_round() % 3 == 0) chance = 75;
        break;
    case AI_CHEM_ALWAYS:
        threshold = 50;
        chance = 100;
        break;
    default: return;
    }
    ObjectCritterData& data = critter->data.critter;
    // A threshold of 60 with 45 maximum hit points gives 27: at 26 the critter takes a healing
    // drug, at 27 it does not.
    const int low = threshold * stat_value(critter, STAT_MAX_HIT_POINTS) / 100;
    const bool hurt = critter_hp(critter) < low;
    bool out_of_drugs = false;
    // Hit points are read again after each dose, so healing stops as soon as it is enough. A dose
    // costs 2 points, hence the need for more than 1.
    while (critter_hp(critter) < low && data.ap > 1) {
        Object* drug = find_drug(critter, [](Object* item) { return is_healing_drug(item->pid); });
        if (drug == nullptr) {
            out_of_drugs = true;
            break;
        }
        if (!take_drug(critter, drug)) break;
    }
    const bool wants_more = chance > 0 && roll_range(0, 100) < chance;
    if (wants_more && data.ap > 1) {
        const int32_t* desire = packet->chem_primary_desire;
        const bool passed_over_kind = desire[0] == desire[1] && desire[1] == desire[2];
        // One dose for AI_CHEM_SOMETIMES, two for AI_CHEM_ANYTIME; for the last setting the number
        // is so high that the points run out first.
        const int limit = packet->chem_use == AI_CHEM_SOMETIMES ? 1 : packet->chem_use == AI_CHEM_ANYTIME ? 2 : 1 << 20;
        int taken = 0;
        while (taken < limit && data.ap > 1) {
            Object* drug = find_drug(critter, [&](Object* item) {
                return !is_healing_drug(item->pid) && !(passed_over_kind && item->pid == desire[0]);
            });
            if (drug == nullptr) {
                out_of_drugs = true;
                break;
            }
            if (!take_drug(critter, drug)) break;
            ++taken;
        }
    }
    // Lying drugs are fetched only when the inventory ran dry while something was still wanted.
    // Running out of points alone does not lead there.
    if (!out_of_drugs || !(hurt || wants_more)) return;
    // Nothing left to take: drugs lying near are fetched while the points
    // last; a pass that spends nothing ends the search.
    while (data.ap > 1) {
        Object* found = ai_find_nearby_item(critter, kItemDrug);
        if (found == nullptr) found = ai_find_nearby_item(critter, kItemMisc);
        if (found == nullptr) break;
        const int before = data.ap;
        Object* held = ai_pick_up_item(critter, found);
        if (held == nullptr || !take_drug(critter, held)) break;
        if (data.ap >= before) break;
    }
}

void ai_use_light_item(Object* critter, Object* item) {
    if (critter == nullptr || item == nullptr || item->pid != kFlarePid) return;
    if (stat_value(critter, STAT_INTELLIGENCE) <= 2) return;
    if (light_ambient_level() >= kDarkLevel) return;
    obj_use_item(critter, item);
}

// Fills hit_mode and weapon, and returns 0 if the attack can be paid. On -1 both may already have
// changed, so the caller must not count on its old values. A null weapon with 0 means fists.
int ai_ready_best_weapon(Object* critter, int* hit_mode, Object** weapon, Object* target) {
    if (critter == nullptr || hit_mode == nullptr || weapon == nullptr) return -1;
    *weapon = nullptr;
    *hit_mode = HIT_MODE_PUNCH;
    Object* best = ai_find_best_weapon(critter, 1, target);
    if (best == nullptr) {
        Object* lying = ai_find_nearby_item(critter, kItemWeapon);
        if (lying == nullptr) return can_pay(critter, *hit_mode, false) ? 0 : -1;
        best = ai_pick_up_item(critter, lying);
        if (best == nullptr) return -1;
    }
    *weapon = best;
    *hit_mode = ai_pick_hit_mode(critter, best, target);
    if (inven_wield(critter, best, 1, 1) == -1) return -1;
    wait_for(critter);
    // Checked at the end because picking up and wielding may have spent points since the weapon
    // was chosen.
    return can_pay(critter, *hit_mode, false) ? 0 : -1;
}

// ------------------------------------------------------------ attacking

int ai_called_shot_attack(Object* critter, Object* target, int hit_mode) {
    if (critter == nullptr || target == nullptr) return -1;
    if ((critter->data.critter.combat_state & AI_STATE_FLEEING) != 0) return -1;
    if (anim_begin(ANIM_BEGIN_ORDINARY) == 0) {
        anim_reg_rotate_to_tile(critter, target->tile);
        if (anim_end() == 0) wait_for(critter);
    }
    AiPacket* packet = ai_packet_of(critter);
    int location = HIT_LOCATION_TORSO;
    // An aimed attack needs the points for it, a weapon that allows it and luck: a frequency of 4
    // means one attack in four.
    if (can_pay(critter, hit_mode, true) && item_attack_can_call_shot(critter, hit_mode) &&
        roll_range(1, std::max(1, packet->called_freq)) == 1) {
        int difficulty = 1;
        config_get_int(&game_config, "preferences", "combat_difficulty", &difficulty);
        static constexpr int kWitsNeeded[3] = {7, 5, 3};
        // Intelligence needed falls with the difficulty: 7 at 0, 5 at 1 and 3 at 2. The clamp
        // keeps a strange setting inside the table.
        if (stat_value(critter, STAT_INTELLIGENCE) >= kWitsNeeded[std::clamp(difficulty, 0, 2)]) {
            location = roll_range(0, 8);
            // A location the critter would probably miss is given up for the torso instead of
            // wasting the attack.
            if (combat_to_hit(critter, target, location, hit_mode) < packet->min_to_hit) {
                location = HIT_LOCATION_TORSO;
            }
        }
    }
    if (combat_attack(critter, target, hit_mode, location) != 0) return -1;
    // The blow must have landed before ai_attack checks again, as it may have changed the target
    // or the attacker.
    combat_wait_for_animations();
    return 0;
}

namespace {

bool out_of_the_fight(Object* critter) {
    return (critter->data.critter.results & (DAM_KNOCKED_OUT | DAM_DEAD | DAM_LOSE_TURN)) != 0;
}

// Without a chance worth trying the critter runs.
bool hopeless(Object* critter, Object* target, int hit_mode, int need) {
    // Range is left out of this chance: if it is still too low, walking closer cannot help. The
    // function is more than a test, since on true the critter has already fled and the caller must
    // stop.
    if (combat_to_hit_no_range(critter, target, HIT_LOCATION_UNCALLED, hit_mode) >= need) return false;
    debug_printf("%s: FLEEING: Can't possibly Hit Target!", critter_display_name(critter));
    ai_flee(critter, target);
    return true;
}

// How many hexes along the path to the target the critter must walk (at
// most its action points) before its chance reaches need.
int hexes_to_chance(Object* critter, Object* target, int hit_mode, int need) {
    unsigned char directions[kPathMaxDirections];
    // Without a path the result is 0, which ai_move_toward refuses, so ai_attack flees. With 6
    // points and a path of 9 steps only the first 6 are tried; if the third gives the needed
    // chance, the answer is 3.
    const int steps = find_path(critter, critter->tile, target->tile, directions);
    const int most = std::min(steps, critter->data.critter.ap);
    int tile = critter->tile;
    for (int i = 0; i < most; ++i) {
        tile = tile_step(tile, directions[i], 1);
        if (combat_to_hit_from_tile(critter, tile, target, HIT_LOCATION_UNCALLED, hit_mode) >= need) return i + 1;
    }
    return most;
}

// Loads the weapon from an ammunition object the critter holds.
void load_weapon(Object* critter, Object* weapon, Object* ammo, int hit_mode) {
    const int left = item_weapon_load_ammo(weapon, ammo);
    // A failed load costs no points and no ammunition; a successful one costs 2, but never takes
    // the points below 0.
    if (left == -1) return;
    if (left == 0 && ammo != nullptr && item_remove_count(critter, ammo, 1) == 0) obj_destroy(ammo, nullptr);
    play_weapon_sound(critter, weapon, 0, hit_mode);
    ai_print_message(critter, weapon, kMiscReloads);
    ObjectCritterData& data = critter->data.critter;
    data.ap = std::max(0, data.ap - 2);
}

}  // namespace

void ai_attack(Object* critter, Object* target) {
    if (critter == nullptr || target == nullptr) return;
    critter_set_enemy(critter, target);
    Object* weapon = inven_right_hand(critter);
    // Something in the hand that is no weapon counts as an empty hand.
    if (weapon != nullptr && item_kind_of(weapon) != kItemWeapon) weapon = nullptr;
    int hit_mode = ai_pick_hit_mode(critter, weapon, target);
    const int need = ai_packet_of(critter)->min_to_hit;
    if (weapon == nullptr) {
        const Fid punch = art_fid_make(obj_art_type(critter), critter->fid & 0xFFF, item_attack_anim(critter, hit_mode),
                                       0, critter->rotation + 1);
        // Fists will do only against a target of body type 0 with no weapon code in its fid, and
        // only if the critter has art for the blow. In other cases a weapon is sought; if none is
        // found the loop still starts, with fists.
        if (critter_body_type(target) != 0 || ((target->fid >> 12) & 0xF) != 0 || !art_present(punch) ||
            ai_friendly_fire_check(critter, weapon, hit_mode, target, nullptr)) {
            ai_ready_best_weapon(critter, &hit_mode, &weapon, target);
        }
    }
    // Each pass does one thing and then checks the attack anew, since moving, loading or changing
    // weapons can turn one obstacle into another. Ten passes bound a critter that gets nowhere,
    // and one knocked out by its own attack stops at once.
    for (int pass = 0; pass < 10 && !out_of_the_fight(critter); ++pass) {
        bool go_on = true;
        switch (combat_check_attack(critter, target, hit_mode, 0)) {
        case COMBAT_CHECK_OK: {
            const int chance = combat_to_hit(critter, target, HIT_LOCATION_UNCALLED, hit_mode);
            int back = 0;
            ai_friendly_fire_check(critter, weapon, hit_mode, target, &back);
            // The critter first leaves its own blast. If it may not move, it gives up rather than
            // fire on itself.
            if (back > 0 && ai_move_away(critter, target, back) == -1) {
                go_on = false;
                break;
            }
            if (chance < need) {
                if (hopeless(critter, target, hit_mode, need)) {
                    go_on = false;
                    break;
                }
                // The chance would do from nearer by, so only as many hexes are walked as are
                // needed, saving points for the attack.
                const int hexes = hexes_to_chance(critter, target, hit_mode, need);
                if (ai_move_toward(critter, target, hexes, 0) == -1) {
                    debug_printf("%s: FLEEING: Can't possibly get closer to Target!", critter_display_name(critter));
                    ai_flee(critter, target);
                    go_on = false;
                    break;
                }
            }
            // The turn's attacks go on as long as each succeeds and the next can be paid for.
            go_on = ai_called_shot_attack(critter, target, hit_mode) == 0 && can_pay(critter, hit_mode, false);
            break;
        }
        case COMBAT_CHECK_NO_AMMO: {
            Object* ammo = nullptr;
            // Ammunition is sought in the inventory first, then on the ground; only when both fail
            // is the weapon put away for another. After a load the next pass checks the attack
            // again.
            if (ai_find_ammo(critter, weapon, &ammo)) {
                load_weapon(critter, weapon, ammo, hit_mode);
                break;
            }
            Object* lying = ai_find_nearby_item(critter, kItemAmmo);
            Object* held = lying != nullptr ? ai_pick_up_item(critter, lying) : nullptr;
            if (held != nullptr) {
                load_weapon(critter, weapon, held, hit_mode);
                break;
            }
            play_weapon_sound(critter, weapon, 2, hit_mode);
            ai_print_message(critter, weapon, kMiscUsesUp);
            if (inven_unwield(critter, 1, 1) == 0) wait_for(critter);
            ai_ready_best_weapon(critter, &hit_mode, &weapon, target);
            break;
        }
        case COMBAT_CHECK_OUT_OF_RANGE:
            if (hopeless(critter, target, hit_mode, need)) {
                go_on = false;
            } else if (weapon != nullptr) {
                // The challenge is spoken on the first pass only, so a critter that has to
                // approach twice does not repeat itself.
                go_on = ai_move_toward(critter, target, critter->data.critter.ap, pass == 0 ? 1 : 0) != -1;
            } else if (ai_ready_best_weapon(critter, &hit_mode, &weapon, target) == -1 || weapon == nullptr) {
                go_on = ai_move_toward(critter, target, critter->data.critter.ap, 0) != -1;
            }
            break;
        case COMBAT_CHECK_NO_ACTION_POINTS:
        case COMBAT_CHECK_CRIPPLED_ARM:
        case COMBAT_CHECK_CRIPPLED_ARMS:
            go_on = ai_ready_best_weapon(critter, &hit_mode, &weapon, target) != -1;
            break;
        case COMBAT_CHECK_LINE_BLOCKED:
            go_on = ai_move_toward(critter, target, critter->data.critter.ap, 0) != -1;
            break;
        default: go_on = false; break;
        }
        // A break inside the switch leaves only the switch, so the flag carries the decision out
        // to the loop.
        if (!go_on) break;
    }
}

// ------------------------------------------------------------ the turn

namespace {

// The critter this one keeps near when it has nobody to fight, and how near.
Object* leader_of(Object* critter, int* threshold) {
    *threshold = 5;
    const int team = critter->data.critter.team;
    // Team 0 follows the player, companions at the distance of their own setting. Other teams
    // follow their nearest living member that has an attacker recorded, which draws idle critters
    // towards the fighting.
    if (team == 0) {
        if (partyMemberIsMember(critter)) *threshold = ai_follow_threshold(ai_packet_distance(critter));
        return critter == obj_dude ? nullptr : obj_dude;
    }
    ai_sort_by_distance(critter);
    for (Object* other : g_list) {
        if (other == critter || !alive(other) || other->data.critter.team != team) continue;
        if (other->data.critter.who_hit_me != nullptr) return other;
    }
    return nullptr;
}

void move_away_and_forget(Object* critter, Object* from) {
    ai_move_away(critter, from, 10);
    combat_slot_set_move_away(critter, nullptr);
}

}  // namespace

void combat_ai_turn(Object* critter, Object* forced) {
    if (critter == nullptr) return;
    AiPacket* packet = ai_packet_of(critter);
    // Done before the test of min_hp, so a change made to the packet counts for this very turn.
    if (packet->run_away_mode != -1) ai_run_away_min_hp(critter, packet->run_away_mode);
    ObjectCritterData& data = critter->data.critter;
    // A critter that fled before, has an injury its packet counts as too much or is low on hit
    // points does nothing else this turn. It runs from the forced target, or from the player when
    // there is none.
    if ((data.combat_state & AI_STATE_FLEEING) != 0 || (data.results & packet->hurt_too_much) != 0 ||
        critter_hp(critter) < packet->min_hp) {
        debug_printf("%s: FLEEING: I'm Hurt!", critter_display_name(critter));
        ai_flee(critter, forced);
        return;
    }
    ai_use_chems(critter);
    Object* target = forced != nullptr ? forced : ai_danger_source(critter);
    ai_move_by_distance(critter, target);
    if (target != nullptr) {
        ai_attack(critter, target);
        // The attack may have killed the critter or used its points, so both are checked again.
        // What follows concerns an enemy beyond the packet's max_dist.
        if (alive(critter) && data.ap > 0 && distance(critter, target) > packet->max_dist) {
            Object* from = combat_slot_move_away(critter);
            if (from != nullptr) {
                move_away_and_forget(critter, from);
            } else {
                ai_sort_by_distance(critter);
                Object* mate = nullptr;
                for (Object* other : g_list) {
                    if (other != critter && alive(other) && other->data.critter.team == data.team) {
                        mate = other;
                        break;
                    }
                }
                // With perception 5 a teammate within 10 hexes keeps the critter in the fight;
                // with none that near it is marked as leaving.
                if (mate == nullptr || distance(critter, mate) > 2 * stat_value(critter, STAT_PERCEPTION)) {
                    data.combat_state |= AI_STATE_LEAVING;
                }
            }
        }
    } else if (!partyMemberIsMember(critter) && alive(data.who_hit_me) && data.damage_last_turn > 0) {
        Object* from = combat_slot_move_away(critter);
        if (from != nullptr) {
            move_away_and_forget(critter, from);
        } else {
            debug_printf("%s: FLEEING: Somebody is shooting at me that I can't see!", critter_display_name(critter));
            ai_flee(critter, nullptr);
        }
    }
    Object* from = combat_slot_move_away(critter);
    if (from != nullptr) {
        ai_move_away(critter, from, 10);
        // The memory is kept until the critter is 10 hexes away, so a retreat cut short by lack of
        // points goes on next turn.
        if (distance(critter, from) >= 10) combat_slot_set_move_away(critter, nullptr);
    }
    int threshold = 5;
    Object* leader = leader_of(critter, &threshold);
    if (target == nullptr && leader != nullptr) {
        const int apart = distance(critter, leader);
        // Only a critter without a target closes up: 9 hexes from its leader with a threshold of 5
        // it walks 4, and its turn is over.
        if (apart > threshold) {
            ai_move_toward(critter, leader, apart - threshold, 0);
            return;
        }
    }
    if (data.ap > 0) {
        debug_printf("\n>>>NOTE: %s had extra AP's to use!<<<", critter_display_name(critter));
        // Points left after the attack go into a second move by the same setting, so a sniper can
        // back off after shooting.
        ai_move_by_distance(critter, target);
    }
}
