#include "rules/combat_ai.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/display.h"
#include "game/game.h"
#include "game/main.h"
#include "platform/memory/debug.h"
#include "platform/ui/input.h"
#include "rules/ai_packet.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/party_member.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/inven.h"
#include "world/anim.h"
#include "world/anim_path.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/light.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/text_object.h"
#include "world/tile.h"

namespace {

constexpr int kTauntSize = 260;
constexpr int kSkillSneak = 8;
constexpr int32_t kFlagHardToSee = 0x20000;
constexpr Pid kSolarWeaponPid = 390;
constexpr Pid kHealingPids[3] = {40, 144, 273};
constexpr int32_t kSolarChargeLevel = 0xF333;

std::vector<Object*> g_list;
Object* g_pair_a = nullptr;
Object* g_pair_b = nullptr;
char g_taunt_move[kTauntSize];
char g_taunt_hit[kTauntSize];

int distance(Object* a, Object* b) {
    if (a == nullptr || b == nullptr || a->tile == -1 || b->tile == -1) return 0x7FFF;
    return tile_hex_distance(a->tile, b->tile);
}

// The sight and hearing ranges of an observer for a target.
void notice_ranges(Object* observer, Object* target, int* sight, int* hearing) {
    const int perception = stat_value(observer, STAT_PERCEPTION);
    *sight = 0;
    const int direction = tile_direction_to(observer->tile, target->tile);
    const int turn = (direction - observer->rotation + 6) % 6;
    if (turn == 0 || turn == 1 || turn == 5) {
        *sight = 5 * perception;
        if ((target->flags & kFlagHardToSee) != 0) *sight /= 2;
    }
    *hearing = combat_is_running() ? 2 * perception : perception;
    if (target != obj_dude) return;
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
    const int directions[3] = {direction, (direction + 1) % 6, (direction + 5) % 6};
    for (int d : directions) {
        const int tile = tile_step(critter->tile, d, n);
        if (tile == -1) continue;
        if (anim_make_path(critter, critter->tile, tile, nullptr, 0) > 0) return tile;
    }
    return -1;
}

void wait_for(Object* critter) {
    while (anim_busy(critter)) {
        input_pump();
        if (QuitRequest != 0) break;
    }
}

}  // namespace

// ------------------------------------------------------------ the list

void ai_set_combatants(Object** combatants, int count) {
    g_list.clear();
    for (int i = 0; i < count; ++i) {
        if (combatants != nullptr && combatants[i] != nullptr) g_list.push_back(combatants[i]);
    }
}

void ai_clear_combatants() {
    g_list.clear();
    g_list.shrink_to_fit();
}

void ai_forget_critter(Object* critter) {
    g_list.erase(std::remove(g_list.begin(), g_list.end(), critter), g_list.end());
    if (g_pair_a == critter) g_pair_a = nullptr;
    if (g_pair_b == critter) g_pair_b = nullptr;
}

int ai_combatant_count() { return static_cast<int>(g_list.size()); }

Object* ai_combatant(int index) {
    return index >= 0 && index < static_cast<int>(g_list.size()) ? g_list[index] : nullptr;
}

void ai_sort_by_distance(Object* from) {
    std::stable_sort(g_list.begin(), g_list.end(),
                     [from](Object* a, Object* b) { return distance(from, a) < distance(from, b); });
}

// ------------------------------------------------------------ noticing

bool ai_can_notice(Object* observer, Object* target) {
    if (observer == nullptr || target == nullptr) return false;
    const int d = distance(observer, target);
    int sight = 0;
    int hearing = 0;
    notice_ranges(observer, target, &sight, &hearing);
    return sight >= d || hearing >= d;
}

void ai_teammates_notice(Object* critter) {
    if (critter == nullptr) return;
    for (Object* other : g_list) {
        if (other == critter || other->data.critter.team != critter->data.critter.team) continue;
        if ((other->data.critter.combat_state & AI_STATE_AWARE) != 0) continue;
        if (ai_can_notice(other, critter)) other->data.critter.combat_state |= AI_STATE_AWARE;
    }
}

void ai_onlookers_notice(Object* object) {
    for (Object* other : g_list) {
        if (other == object || (other->data.critter.combat_state & AI_STATE_AWARE) != 0) continue;
        if (!ai_can_notice(other, object)) continue;
        other->data.critter.combat_state |= AI_STATE_AWARE;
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
    const int team_a = a->data.critter.team;
    const int team_b = b->data.critter.team;
    for (int i = 0; i < count; ++i) {
        Object* critter = combatants[i];
        if (critter == nullptr) continue;
        const int team = critter->data.critter.team;
        if (team == team_a) {
            Object* enemy = nearest_of_team(critter, team_b, combatants, count);
            if (enemy != nullptr) critter_set_enemy(critter, enemy);
        } else if (team == team_b) {
            Object* enemy = nearest_of_team(critter, team_a, combatants, count);
            if (enemy != nullptr) critter_set_enemy(critter, enemy);
        }
    }
    ai_forget_encounter_pair();
}

void ai_forget_encounter_pair() {
    g_pair_a = nullptr;
    g_pair_b = nullptr;
}

// ------------------------------------------------------------ moving

void ai_flee(Object* critter, Object* from) {
    if (critter == nullptr) return;
    if (from == nullptr) from = obj_dude;
    AiPacket* packet = ai_packet_of(critter);
    ObjectCritterData& data = critter->data.critter;
    if (distance(critter, from) >= packet->max_dist) {
        data.combat_state |= AI_STATE_LEAVING;
        return;
    }
    data.combat_state |= AI_STATE_FLEEING;
    const int direction = tile_direction_to(from->tile, critter->tile);
    int tile = -1;
    for (int n = data.ap; n >= 1 && tile == -1; --n) tile = reachable_tile(critter, direction, n);
    if (tile == -1) return;
    if (anim_begin(ANIM_BEGIN_ORDINARY) == -1) return;
    combatai_msg(critter, 0, AI_TAUNT_RUN, 0);
    anim_reg_run_to_tile(critter, tile, critter->elevation, data.ap, 0);
    if (anim_end() == 0) wait_for(critter);
}

int ai_move_away(Object* critter, Object* from, int n) {
    if (critter == nullptr || from == nullptr) return -1;
    if (ai_packet_distance(critter) == AI_DISTANCE_STAY) return -1;
    if (distance(critter, from) > n) return 0;
    ObjectCritterData& data = critter->data.critter;
    n = std::min(n, data.ap);
    if (n <= 0) return 0;
    const int direction = tile_direction_to(from->tile, critter->tile);
    int tile = -1;
    int last = -1;
    for (int steps = n; steps >= 1 && tile == -1; --steps) {
        tile = reachable_tile(critter, direction, steps);
        if (tile == -1) {
            const int tried = tile_step(critter->tile, direction, steps);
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

// ------------------------------------------------------------ armour

Object* ai_find_best_armor(Object* critter) {
    if (critter == nullptr || !partyMemberIsMember(critter)) return nullptr;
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

int combatai_msg(Object* critter, int location, int kind, int delay) {
    if (!critter_is_critter(critter) || critter == obj_dude) return -1;
    if ((critter->data.critter.results & (DAM_KNOCKED_OUT | DAM_DEAD)) != 0) return -1;
    int taunts = 1;
    config_get_int(&game_config, "preferences", "combat_taunts", &taunts);
    if (taunts == 0) return -1;
    AiPacket* packet = ai_packet_of(critter);
    debug_printf("%s is using %s packet with a %d%% chance to taunt\n",
                 critter_display_name(critter), packet->name.c_str(), packet->chance);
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
    case AI_TAUNT_HIT:
        if (location < 0 || location > 7) return -1;
        range = packet->hit[location];
        buffer = g_taunt_hit;
        break;
    default: return -1;
    }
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
    std::strncpy(buffer, item.text, kTauntSize - 1);
    buffer[kTauntSize - 1] = '\0';
    return anim_reg_callback(buffer, critter, ai_show_taunt, delay);
}

int ai_show_taunt(void* buffer, Object* critter) {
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
    if (current != nullptr && ai_attack_threat(current) >= ai_attack_threat(attacker)) return;
    critter_set_enemy(critter, attacker);
}

// ------------------------------------------------------------ weapons

bool ai_weapon_usable(Object* critter, Object* weapon, int hit_mode) {
    if (critter == nullptr || weapon == nullptr) return false;
    const int32_t arms = critter->data.critter.results & (DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT);
    if (arms == (DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT)) return false;
    if (arms != 0 && item_weapon_two_handed(weapon)) return false;
    const int animation = item_weapon_attack_anim(weapon, hit_mode);
    const Fid fid = art_fid_make(obj_art_type(critter), critter->fid & 0xFFF, animation,
                                 item_weapon_anim_code(weapon), critter->rotation + 1);
    if (!art_exists(fid)) return false;
    const int skill = item_weapon_skill(weapon, hit_mode);
    if (skill_value(critter, skill) < ai_packet_of(critter)->min_to_hit) return false;
    const int attack_class = item_weapon_attack_class(weapon, hit_mode);
    const int* row = ai_weapon_preference_row(ai_packet_best_weapon(critter));
    for (int i = 0; i < 5; ++i) {
        if (row[i] != 0 && row[i] == attack_class) return true;
    }
    return false;
}

bool ai_find_ammo(Object* critter, Object* weapon, Object** ammo_out) {
    if (ammo_out != nullptr) *ammo_out = nullptr;
    if (critter == nullptr || weapon == nullptr) return false;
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
    if (item_ammo_count(weapon) >= item_ammo_capacity(weapon)) return;
    Object* ammo = nullptr;
    if (!ai_find_ammo(critter, weapon, &ammo) || ammo == nullptr) return;
    const int left = item_weapon_load_ammo(weapon, ammo);
    if (left == 0) {
        item_remove_count(critter, ammo, 1);
        obj_destroy(ammo, nullptr);
    }
    if (left != -1 && announce != 0 && partyMemberIsMember(critter)) {
        ai_print_message(critter, weapon, 5002);
    }
}

Object* ai_find_nearby_item(Object* critter, int kind) {
    if (critter == nullptr || critter_body_type(critter) != 0) return nullptr;
    const int reach = stat_value(critter, STAT_PERCEPTION) + 5;
    AiPacket* packet = ai_packet_of(critter);
    Object* weapon = inven_right_hand(critter);
    const bool heals = critter_kill_kind(critter) >= 0 && critter_kill_kind(critter) <= 4 &&
                       stat_value(critter, STAT_INTELLIGENCE) > 2;
    Object* best = nullptr;
    int best_distance = 0;
    for (Object* obj = obj_iter_elev_first(critter->elevation); obj != nullptr;
         obj = obj_iter_elev_next()) {
        if (obj->owner != nullptr || obj->tile == -1 || pid_kind(obj->pid) != kProtoItem) continue;
        const int d = distance(critter, obj);
        if (d > reach || (best != nullptr && d >= best_distance)) continue;
        bool wanted = false;
        if (kind == kItemWeapon) {
            wanted = item_kind_of(obj) == kItemWeapon &&
                     ai_weapon_usable(critter, obj, HIT_MODE_RIGHT_WEAPON_PRIMARY);
        } else if (kind == kItemAmmo) {
            wanted = item_kind_of(obj) == kItemAmmo && weapon != nullptr &&
                     item_weapon_ammo_fits(weapon, obj);
        } else {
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
