/*
 * Resolves one attack from the chance to hit through to who dies, writing the outcome into an
 * AttackRecord that the caller then applies; hit points are read here but not reduced.
 * combat_attack_init must fill the record first, then combat_compute_attack rolls, computes
 * damage, follows stray shots and bursts, spreads explosions and marks deaths last. Nearly every
 * step depends on line traces that hop from blocker to blocker, and on ATTACK_HIT in the
 * attacker's flags, which decides whom the damage falls on. File-level scratch records and a
 * cached line end are shared between calls, so one attack must finish before another is computed.
 */
#include "rules/attack.h"

#include <cstdlib>

#include "platform/files/config.h"
#include "platform/memory/debug.h"
#include "game/intface.h"
#include "rules/attack_flow.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/item_weapon.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/inven.h"
#include "script/scripts.h"
#include "world/anim_path.h"
#include "world/gconfig.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"

namespace {

AttackRecord g_main{};
// Bystanders get their damage computed in a separate record, because attack_compute_damage
// overwrites the defender fields of the record it is given and would destroy the main target's
// result.
AttackRecord g_burst_scratch{};
AttackRecord g_explosion_scratch{};
// Null means nobody is watching; next_blocker checks this before every call.
AttackTraceObserver g_trace_observer = nullptr;

constexpr int kSkillUnarmed = 3;
// Damage types are added to STAT_DAMAGE_THRESHOLD and STAT_DAMAGE_RESISTANCE to pick a stat, so a
// type must stay in 0-6.
constexpr int kDamageTypeCount = 7;
constexpr int kDamageTypePlasma = 3;
constexpr int kDamageTypeEmp = 5;
constexpr int kDamageTypeExplosive = 6;
constexpr int kDamageTypeFire = 2;

// Perks.
constexpr int kPerkBitingShot = 4;
constexpr int kPerkLongEye = 14;
constexpr int kPerkBoneBreaker = 23;
constexpr int kPerkThreadTheNeedle = 24;
constexpr int kPerkQuietKnife = 25;
constexpr int kPerkKnowsWhereItHurts = 97;
constexpr int kPerkRooted = 104;
constexpr int kPerkIllOmen = 118;
// Weapon perks.
constexpr int kWeaponPerkLongRange = 58;
constexpr int kWeaponPerkAccurate = 59;
constexpr int kWeaponPerkPenetrate = 60;
constexpr int kWeaponPerkKnockback = 61;
constexpr int kWeaponPerkScope = 64;
constexpr int kWeaponPerkNightSight = 66;
constexpr int kWeaponPerkKnockout = 117;
// Traits.
constexpr int kTraitKamikaze = 4;
constexpr int kTraitOneHander = 3;
constexpr int kTraitButterfingers = 9;

// Critter prototype flags.
constexpr int32_t kCritterNoDrop = 0x40;
// Bars critical hits on the critter, critical failures by it and the death flag; damage against it
// is still computed and recorded.
constexpr int32_t kCritterInvulnerable = 0x400;
constexpr int32_t kCritterNoKnockback = 0x4000;

// Longest chain of blockers a line trace follows.
constexpr int kTraceLimit = 256;

// Kill type, damage type and failure type index fixed tables; anything out of
// range counts as 0.
int kill_type_of(Object* critter) {
    int k = critter_kill_kind(critter);
    return k >= 0 && k < kKillTypeCount ? k : 0;
}

// An out-of-range type becomes 0 so that the stat lookups in attack_compute_damage cannot land on
// an unrelated stat.
int damage_type_of(Object* attacker, Object* weapon) {
    int type = item_weapon_damage_type(attacker, weapon);
    return type >= 0 && type < kDamageTypeCount ? type : 0;
}

// No weapon gives -1, which equals none of the perk constants, so callers can compare without a
// null check.
int weapon_perk(Object* weapon) { return weapon != nullptr ? item_weapon_perk(weapon) : -1; }

bool is_critter(const Object* obj) { return obj != nullptr && obj_art_type(obj) == kArtCritters; }

// The flag is looked up by pid, so it belongs to the prototype and holds for every critter sharing
// it. Null gives false.
bool proto_flag(Object* critter, int32_t mask) {
    return critter != nullptr && critter_proto_flag(critter->pid, mask) != 0;
}

// The fallback is assigned again on failure so the result does not depend on what the lookup left
// in value.
int preference(const char* key, int fallback) {
    int value = fallback;
    if (!config_get_int(&game_config, "preferences", key, &value)) value = fallback;
    return value;
}

// The player counts as a member of the team. With no player the answer is false, so the difficulty
// setting then applies to every attacker.
bool on_player_team(Object* critter) {
    return obj_dude != nullptr && critter != nullptr && is_critter(critter) &&
           critter->data.critter.team == obj_dude->data.critter.team;
}

// Thrown weapons count as ranged here. Code that compares with ATTACK_CLASS_RANGED directly, such
// as the round count and the Biting Shot bonus, leaves them out on purpose of that narrower test.
bool is_ranged_class(int attack_class) {
    return attack_class == ATTACK_CLASS_RANGED || attack_class == ATTACK_CLASS_THROWN;
}

bool is_explosive_throw(int animation, int damage_type) {
    return animation == kAnimThrowAnim && (damage_type == kDamageTypeExplosive ||
                                           damage_type == kDamageTypePlasma || damage_type == kDamageTypeEmp);
}

// One crippled limb chosen at random.
int32_t random_limb() {
    static const int32_t kLimbs[4] = {ATTACK_CRIP_LEG_LEFT, ATTACK_CRIP_LEG_RIGHT, ATTACK_CRIP_ARM_LEFT,
                                      ATTACK_CRIP_ARM_RIGHT};
    return kLimbs[roll_range(0, 3)];
}

// ATTACK_CRIP_RANDOM is a placeholder that must be turned into a real limb before the record is
// used. Call it after all flag sources are merged, so that two sources asking for a random limb
// cripple only one.
int32_t replace_random_limb(int32_t flags) {
    if (flags & ATTACK_CRIP_RANDOM) flags = (flags & ~ATTACK_CRIP_RANDOM) | random_limb();
    return flags;
}

// Where a line from one tile towards another ends after n hexes. A missed
// shot asks for its line more than once while an attack is computed; the last
// answer is kept for that computation only.
struct LineEnd {
    // The -1 keys mark an empty cache, so the first query of an attack computes its line.
    int from = -1;
    int to = -1;
    int hexes = -1;
    int end = -1;
};
// True only while combat_compute_attack runs; at other times line_end works out each line afresh.
bool g_keep_line_end = false;
LineEnd g_line_end;

// Holds a single line: a query with a different start, target or length replaces the kept one, as
// the side lines of a burst do.
int line_end(int from, int to, int hexes) {
    if (!g_keep_line_end) return tile_along_line(from, to, hexes);
    if (g_line_end.from != from || g_line_end.to != to || g_line_end.hexes != hexes) {
        g_line_end = LineEnd{from, to, hexes, tile_along_line(from, to, hexes)};
    }
    return g_line_end.end;
}

// The next blocker on the line of fire from `from` to `to`, held ignored (as
// is the mover); null when none.
Object* next_blocker(Object* mover, int from, int to, Object* held) {
    // The observer is told of each trace query before it runs, including those made by
    // chance-to-hit calculations.
    if (g_trace_observer != nullptr) g_trace_observer(mover, from, to, held);
    Object* blocker = held;
    anim_make_straight_path_func(mover, from, to, nullptr, &blocker, 32, obj_shoot_blocker_at_tile);
    // A line cut short (off the grid) leaves the held object in place.
    return blocker == held ? nullptr : blocker;
}

// Where a trace goes on after passing a blocker at `at` on its way to `to`:
// one hex past a multi-hex critter, the blocker's own hex for anything else;
// a trace that would stay where it is steps one hex on.
int trace_continue(int current, Object* blocker, int to) {
    int next = blocker->tile;
    if (blocker->flags & OBJECT_MULTIHEX) next = tile_step(blocker->tile, tile_direction_to(blocker->tile, to), 1);
    // Without this step a blocker standing on the current hex would leave the trace starting from
    // the same place, and it could spin until kTraceLimit instead of advancing.
    if (next == current) next = tile_step(current, tile_direction_to(current, to), 1);
    return next;
}

// Returns the critter's slot, or -1 when a new one is needed and the list is full. The search
// comes first, so a critter already listed is still found in a full list. Callers use added to
// tell a fresh slot, to be filled, from one that already holds damage.
int find_or_add_extra(AttackRecord* record, Object* critter, bool* added) {
    *added = false;
    for (int i = 0; i < record->extras_count; ++i) {
        if (record->extras[i] == critter) return i;
    }
    if (record->extras_count >= kAttackExtrasMax) return -1;
    int i = record->extras_count++;
    record->extras[i] = critter;
    record->extras_location[i] = HIT_LOCATION_TORSO;
    record->extras_damage[i] = 0;
    record->extras_flags[i] = 0;
    record->extras_knockback[i] = 0;
    *added = true;
    return i;
}

// A scratch record striking victim with the record's attacker, mode and weapon.
void scratch_for(AttackRecord* scratch, const AttackRecord* record, Object* victim) {
    *scratch = AttackRecord{};
    // The attacker's flags stay 0, so a caller must set ATTACK_HIT before computing damage;
    // otherwise the damage would be worked out against the attacker instead of the victim.
    scratch->attacker = record->attacker;
    scratch->hit_mode = record->hit_mode;
    scratch->weapon = record->weapon;
    scratch->attacker_location = HIT_LOCATION_TORSO;
    scratch->critical_message_id = -1;
    scratch->defender = victim;
    scratch->target_tile = victim != nullptr ? victim->tile : -1;
    scratch->defender_location = HIT_LOCATION_TORSO;
    scratch->aimed_target = victim;
}

// Only adds the flag and never clears it. With 12 hit points, 12 damage marks the critter dead and
// 11 does not; zero damage never does, whatever the hit points.
void mark_death(Object* obj, int damage, int32_t* flags) {
    if (!is_critter(obj) || proto_flag(obj, kCritterInvulnerable)) return;
    if (damage > 0 && critter_hp(obj) - damage <= 0) *flags |= ATTACK_DEAD;
}

}  // namespace

AttackRecord* attack_main_record() { return &g_main; }

void attack_set_trace_observer(AttackTraceObserver observer) { g_trace_observer = observer; }

// Wipes whatever the record held, so nothing from the previous attack leaks in. The weapon is
// whatever the hit mode's hand holds, and may be null. aimed_target keeps the original target
// because a stray shot or critical failure can replace defender later.
void combat_attack_init(AttackRecord* record, Object* attacker, Object* defender, int hit_mode, int location) {
    if (record == nullptr) return;
    *record = AttackRecord{};
    record->attacker = attacker;
    record->hit_mode = hit_mode;
    record->weapon = attacker != nullptr ? item_hand_item(attacker, hit_mode) : nullptr;
    record->attacker_location = HIT_LOCATION_TORSO;
    record->critical_message_id = -1;
    record->defender = defender;
    record->target_tile = defender != nullptr ? defender->tile : -1;
    record->defender_location = location;
    record->aimed_target = defender;
}

// ------------------------------------------------------------ chance to hit

int determine_to_hit(Object* attacker, int tile, Object* defender, int location, int mode, int line_of_fire) {
    // The attacker is treated as standing on tile, which lets callers ask about positions it has
    // not taken. line_of_fire 0 drops the distance penalty and the critters in the way but keeps a
    // closeness bonus. The result is capped at 95 and has no lower bound, so it can be negative.
    if (attacker == nullptr) return 0;
    Object* weapon = item_hand_item(attacker, mode);
    const bool defender_is_critter = is_critter(defender);
    const bool is_player = attacker == obj_dude;
    bool ranged = false;
    int skill;

    // An unarmed mode uses the unarmed skill even with a weapon in hand, and skips the range,
    // grip, strength and accuracy adjustments below.
    if (weapon == nullptr || hit_mode_is_unarmed(mode)) {
        skill = skill_value(attacker, kSkillUnarmed);
    } else {
        skill = item_attack_skill_value(attacker, mode);
        const int attack_class = item_weapon_attack_class(weapon, mode);
        const int perk = item_weapon_perk(weapon);
        ranged = is_ranged_class(attack_class);
        if (ranged) {
            // Each point of perception offsets this many hexes. At 20 hexes with perception 6 and
            // factor 2, a non-player has d = 20 - 12 = 8, which costs 32; the player counts two
            // points less, so d = 20 - 8 = 12 costs 48.
            int factor = 2;
            int minimum = 0;
            if (perk == kWeaponPerkLongRange) factor = 4;
            if (perk == kWeaponPerkScope) {
                factor = 5;
                minimum = 8;
            }
            const int perception = stat_value(attacker, STAT_PERCEPTION);
            int d = defender != nullptr ? obj_hex_distance_tiles(attacker, tile, defender, defender->tile) : 0;
            // Inside a scope's minimum range the perception offset is not applied and the distance
            // grows: 5 hexes counts as 13, a penalty of 52.
            if (d < minimum) {
                d += minimum;
            } else {
                d -= factor * (is_player ? perception - 2 : perception);
            }
            // Limits the closeness bonus: perception 6 stops at d = -12, which is +48. Long Eye is
            // subtracted afterwards, so its ranks can pass this limit.
            if (d < -2 * perception) d = -2 * perception;
            if (is_player) d -= 2 * perk_get_rank(obj_dude, kPerkLongEye);
            const bool blind = (attacker->data.critter.results & ATTACK_BLINDED) != 0 && is_critter(attacker);
            // Blindness triples the distance penalty (12 a hex instead of 4) but leaves a bonus
            // alone. The flat blindness penalty further down comes on top.
            const int modifier = d >= 0 && blind ? d * -12 : d * -4;
            if (line_of_fire || modifier > 0) skill += modifier;
            // Each critter counted between the shooter and a living target costs 10.
            if (line_of_fire && defender != nullptr) {
                int count = 0;
                combat_line_blocked(attacker, tile, defender->tile, defender, &count);
                skill -= 10 * count;
            }
        }
        if (is_player && trait_is_chosen(kTraitOneHander)) skill += item_weapon_two_handed(weapon) ? -40 : 20;
        // Every missing point of strength costs 20: a weapon needing 7 in the hands of someone
        // with 5 loses 40. Firm Grip takes 3 off the gap, and a gap of zero or less gives no
        // bonus.
        int gap = item_weapon_min_strength(weapon) - stat_value(attacker, STAT_STRENGTH);
        if (is_player && perk_get_rank(obj_dude, kPerkFirmGrip) > 0) gap -= 3;
        if (gap > 0) skill -= 20 * gap;
        if (perk == kWeaponPerkAccurate) skill += 20;
    }

    if (defender_is_critter) {
        // Ammunition can lower the armour class, but a total below zero is ignored instead of
        // raising the chance.
        int ac = stat_value(defender, STAT_ARMOR_CLASS) + (weapon != nullptr ? item_weapon_ammo_ac_mod(weapon) : 0);
        if (ac > 0) skill -= ac;
    }

    const int penalty = attack_location_penalty(location);
    // The location penalty counts in full for ranged and thrown attacks and is halved for all
    // others, so -40 would become -20 for a melee blow.
    skill += ranged ? penalty : penalty / 2;

    if (defender != nullptr && (defender->flags & OBJECT_MULTIHEX)) skill += 15;

    if (is_player) {
        if (defender != nullptr) {
            // Darkness hinders the player alone. The steps are checked from darkest up, so a light
            // level of 0x8000 fails the first test and costs 25. Having no defender costs the same
            // 40 as the darkest step.
            if (weapon_perk(weapon) != kWeaponPerkNightSight) {
                const int light = obj_light_level_seen(defender);
                if (light <= 0x6666) {
                    skill -= 40;
                } else if (light <= 0x9999) {
                    skill -= 25;
                } else if (light <= 0xCCCC) {
                    skill -= 10;
                }
            }
        } else {
            skill -= 40;
        }
    }

    // The bonus applies to every attacker for as long as a combat start record exists.
    if (CombatStart* start = combat_start_record()) skill += start->to_hit_bonus;

    if (is_critter(attacker) && (attacker->data.critter.results & ATTACK_BLINDED)) skill -= 25;
    // Knocked out and knocked down together still give a single +40.
    if (defender_is_critter && (defender->data.critter.results & (ATTACK_KNOCKED_OUT | ATTACK_KNOCKED_DOWN))) {
        skill += 40;
    }

    // Difficulty shifts only attackers outside the player's team: 20 less on setting 0, 20 more on
    // setting 2, and no change on the default of 1.
    if (!on_player_team(attacker)) {
        const int difficulty = preference("combat_difficulty", 1);
        if (difficulty == 0) skill -= 20;
        if (difficulty == 2) skill += 20;
    }

    // Leaves at least a 5 point margin for failure. A very low value is only logged and returned
    // unchanged.
    if (skill > 95) skill = 95;
    if (skill < -100) debug_printf("Whoa! Bad skill value in determine_to_hit!\n");
    return skill;
}

// The null check is needed here because the attacker's own tile is read before determine_to_hit
// can test the pointer.
int combat_to_hit(Object* attacker, Object* defender, int location, int hit_mode) {
    if (attacker == nullptr) return 0;
    return determine_to_hit(attacker, attacker->tile, defender, location, hit_mode, 1);
}

int combat_to_hit_from_tile(Object* attacker, int tile, Object* defender, int location, int hit_mode) {
    return determine_to_hit(attacker, tile, defender, location, hit_mode, 1);
}

// Passes 0 for line_of_fire, so distance can only help and critters in the way cost nothing.
int combat_to_hit_no_range(Object* attacker, Object* defender, int location, int hit_mode) {
    if (attacker == nullptr) return 0;
    return determine_to_hit(attacker, attacker->tile, defender, location, hit_mode, 0);
}

// False leaves *chance untouched: no attack is selected, or combat_check_attack refuses it. The
// aimed setting affects only that check; the figure itself is always for an uncalled shot.
bool combat_player_hit_chance(Object* target, int* chance) {
    if (chance == nullptr || obj_dude == nullptr) return false;
    int mode = 0;
    int aimed = 0;
    if (intface_get_attack(&mode, &aimed) == -1) return false;
    if (combat_check_attack(obj_dude, target, mode, aimed) != COMBAT_CHECK_OK) return false;
    *chance = determine_to_hit(obj_dude, obj_dude->tile, target, HIT_LOCATION_UNCALLED, mode, 1);
    return true;
}

// ------------------------------------------------------------ line of fire

bool combat_line_blocked(Object* source, int from, int to, Object* target, int* count) {
    // True means something other than a critter, and not the target, stands in the line. Critters
    // do not block; they are passed and added to count, but only when the target is alive. count
    // is reset first, and on true it covers just the part of the line already walked.
    if (count != nullptr) *count = 0;
    if (source == nullptr) return false;
    const bool target_alive = target != nullptr && !critter_is_slain(target);
    int current = from;
    Object* held = nullptr;
    for (int i = 0; i < kTraceLimit; ++i) {
        Object* blocker = next_blocker(source, current, to, held);
        if (blocker == nullptr) return false;
        if (!is_critter(blocker) && blocker != target) return true;
        if (count != nullptr && blocker != target && target_alive) {
            *count += (target->flags & OBJECT_MULTIHEX) ? 2 : 1;
        }
        // The trace has reached the final hex, so whatever was found there does not block.
        if (current == to) return false;
        current = trace_continue(current, blocker, to);
        held = blocker;
    }
    // A trace that uses up its step limit is treated as clear.
    return false;
}

// ------------------------------------------------------------ damage

void attack_compute_damage(AttackRecord* record, int rounds, int multiplier) {
    if (record == nullptr) return;
    // ATTACK_HIT decides the victim: set, damage goes to the defender; clear, it goes to the
    // attacker, which is how self-inflicted damage is computed. Callers must settle the flag
    // first. The victim's damage field is overwritten, not added to.
    const bool on_defender = (record->attacker_flags & ATTACK_HIT) != 0;
    Object* victim = on_defender ? record->defender : record->attacker;
    int32_t* damage = on_defender ? &record->defender_damage : &record->attacker_damage;
    int32_t* flags = on_defender ? &record->defender_flags : &record->attacker_flags;
    int32_t* knockback = on_defender ? &record->defender_knockback : nullptr;
    *damage = 0;
    // Scenery and missing victims end with zero damage and no knockback change.
    if (!is_critter(victim)) return;

    Object* attacker = record->attacker;
    Object* weapon = record->weapon;
    const int mode = record->hit_mode;
    const int type = damage_type_of(attacker, weapon);
    const int attack_class = item_weapon_attack_class(weapon, mode);
    const int perk = weapon_perk(weapon);
    const bool by_player = attacker == obj_dude && attacker != nullptr;

    int dt = stat_value(victim, STAT_DAMAGE_THRESHOLD + type);
    int dr = stat_value(victim, STAT_DAMAGE_RESISTANCE + type);
    // Bypassed armour keeps a fifth of both values: threshold 10 and resistance 40 become 2 and 8.
    // EMP damage ignores the bypass and takes the other branch, where penetrating weapons and
    // strikes reduce the threshold only.
    if ((*flags & ATTACK_BYPASS) && type != kDamageTypeEmp) {
        dt = dt * 20 / 100;
        dr = dr * 20 / 100;
    } else {
        if (perk == kWeaponPerkPenetrate || mode == HIT_MODE_PALM_STRIKE || mode == HIT_MODE_PIERCING_STRIKE ||
            mode == HIT_MODE_HOOK_KICK || mode == HIT_MODE_PIERCING_KICK) {
            dt = dt * 20 / 100;
        }
        if (by_player && trait_is_chosen(kTraitKamikaze)) dr += 30;
    }

    // Added to every round before the multipliers, so criticals and ammunition scale it too.
    const int bonus =
        by_player && attack_class == ATTACK_CLASS_RANGED ? 2 * perk_get_rank(obj_dude, kPerkBitingShot) : 0;

    int difficulty = 100;
    if (attacker != nullptr && !on_player_team(attacker)) {
        const int level = preference("combat_difficulty", 1);
        if (level == 0) difficulty = 75;
        if (level == 2) difficulty = 125;
    }

    // Ammunition is applied after the bypass reduction and before the clamp. The 0-100 range
    // matters: a negative resistance would add damage, and one above 100 would turn it negative.
    if (weapon != nullptr) dr += item_weapon_ammo_dr_mod(weapon);
    if (dr < 0) dr = 0;
    if (dr > 100) dr = 100;
    // The multiplier counts in halves, because the loop divides by 2: 2 is normal damage, 3 is
    // half as much again and 4 is double.
    const int m = (weapon != nullptr ? item_weapon_ammo_dmg_mult(weapon) : 1) * multiplier;
    const int d = weapon != nullptr ? item_weapon_ammo_dmg_div(weapon) : 1;

    // Armour works on each round separately, so many weak rounds can all be absorbed. A roll of 20
    // with multiplier 2, plain ammunition, normal difficulty, threshold 4 and resistance 30 gives
    // 40, then 20, then 16, and after losing 4 adds 12.
    for (int i = 0; i < rounds; ++i) {
        int v = (item_weapon_damage_roll(attacker, mode) + bonus) * m;
        // A zero divisor from the ammunition data skips the division.
        if (d != 0) v /= d;
        v = (v / 2) * difficulty / 100 - dt;
        if (v > 0) {
            v -= v * dr / 100;
            if (v > 0) *damage += v;
        }
    }

    // These bonuses are added once per call, not per round, and after armour, so they count even
    // when every round was absorbed. Kill types 10 and 16 get no Knows Where It Hurts bonus.
    if (by_player) {
        if (perk_get_rank(obj_dude, kPerkKnowsWhereItHurts) > 0 && record->defender != nullptr) {
            const int kind = kill_type_of(record->defender);
            if (kind != 10 && kind != 16) *damage += 5;
        }
        if (perk_get_rank(obj_dude, kPerkKindler) > 0 && type == kDamageTypeFire) *damage += 5;
    }

    // Knockback is null when the attacker is the victim, so self-inflicted damage never pushes
    // anyone.
    if (knockback == nullptr) return;
    Object* defender = record->defender;
    if ((defender->flags & OBJECT_MULTIHEX) != 0) return;
    if (!(type == kDamageTypeExplosive || weapon == nullptr || attack_class == ATTACK_CLASS_MELEE)) return;
    if (proto_flag(defender, kCritterNoKnockback)) return;
    bool halved = false;
    if (defender == obj_dude && perk_get_rank(obj_dude, kPerkRooted) > 0) {
        // With Rooted, a roll below 50 cancels the knockback altogether and any other roll halves
        // it.
        if (roll_range(0, 100) < 50) return;
        halved = true;
    }
    // 23 damage pushes 2 hexes, or 4 with the knockback perk; Rooted halves that to 1 or 2.
    int hexes = perk == kWeaponPerkKnockback ? *damage / 5 : *damage / 10;
    if (halved) hexes /= 2;
    *knockback = hexes;
}

// ------------------------------------------------------------ criticals

int attack_critical_hit(AttackRecord* record) {
    // Returns the damage multiplier in halves for attack_compute_damage and adds the effects to
    // the defender's flags. Something that is not a critter, or is invulnerable, gets the normal 2
    // without the critical flag.
    Object* defender = record->defender;
    if (!is_critter(defender) || proto_flag(defender, kCritterInvulnerable)) return 2;

    record->attacker_flags |= ATTACK_CRITICAL;
    // The better-criticals stat shifts the roll upwards: 75 with a bonus of 20 is 95, level 4.
    // Level 5 needs more than 100, so it is reached only with a bonus.
    const int r = roll_range(1, 100) + stat_value(record->attacker, STAT_BETTER_CRITICALS);
    int level = 5;
    if (r <= 20) {
        level = 0;
    } else if (r <= 45) {
        level = 1;
    } else if (r <= 70) {
        level = 2;
    } else if (r <= 90) {
        level = 3;
    } else if (r <= 100) {
        level = 4;
    }

    int location = record->defender_location;
    // The location indexes the critical tables, so anything outside them, including an uncalled
    // shot, is read as the torso.
    if (location < 0 || location >= HIT_LOCATION_COUNT) location = HIT_LOCATION_TORSO;
    const CriticalHitRow* row = defender == obj_dude ? attack_player_critical_row(location, level)
                                                     : attack_critical_row(kill_type_of(defender), location, level);

    record->defender_flags |= row->flags;
    record->critical_message_id = row->message_id;
    // A row with stat -1 has no saving roll. Failing the roll adds further effects and replaces
    // the message, but the multiplier stays the row's own.
    if (row->stat != -1 && stat_roll_check(defender, row->stat, row->modifier, nullptr) <= ROLL_FAILURE) {
        record->defender_flags |= row->fail_flags;
        record->critical_message_id = row->fail_message_id;
    }
    record->defender_flags = replace_random_limb(record->defender_flags);
    if (weapon_perk(record->weapon) == kWeaponPerkKnockout) record->defender_flags |= ATTACK_KNOCKED_OUT;

    // Dropping is cancelled for prototypes that never drop and for a non-player holding a hidden
    // item in the right hand.
    if (record->defender_flags & ATTACK_DROP) {
        bool keep = proto_flag(defender, kCritterNoDrop);
        if (!keep && defender != obj_dude) {
            Object* held = inven_right_hand(defender);
            keep = held != nullptr && item_is_hidden(held);
        }
        if (keep) record->defender_flags &= ~ATTACK_DROP;
    }
    return row->multiplier;
}

void attack_critical_failure(AttackRecord* record) {
    Object* attacker = record->attacker;
    if (attacker == nullptr || proto_flag(attacker, kCritterInvulnerable)) return;
    // The player suffers no critical failure until the game clock reaches 5184000 ticks (6 x
    // 864000).
    if (attacker == obj_dude && scr_time_ticks() / 864000 < 6) return;

    // Each point of luck away from 5 moves the roll by 5, with low luck making it worse. A roll of
    // 60 becomes 75 with luck 2 (band 2) and 45 with luck 8 (band 1).
    const int r = roll_range(1, 100) + 5 * (5 - stat_value(attacker, STAT_LUCK));
    int band = 4;
    if (r <= 20) {
        band = 0;
    } else if (r <= 50) {
        band = 1;
    } else if (r <= 75) {
        band = 2;
    } else if (r <= 95) {
        band = 3;
    }
    Object* weapon = record->weapon;
    int type = weapon != nullptr ? item_weapon_crit_fail_table(weapon) : 0;
    if (type < 0 || type >= kCriticalFailureTypeCount) type = 0;
    const int32_t entry = attack_critical_failure_flags(type, band);
    // An empty entry leaves the flags without ATTACK_CRITICAL, so compute_attack goes on to treat
    // a ranged attack as an ordinary miss that lands somewhere.
    if (entry == 0) return;

    record->attacker_flags |= entry | ATTACK_CRITICAL;
    if ((record->attacker_flags & ATTACK_DROP) &&
        (proto_flag(attacker, kCritterNoDrop) || (weapon != nullptr && item_is_hidden(weapon)))) {
        record->attacker_flags &= ~ATTACK_DROP;
    }

    const bool ranged = item_weapon_attack_class(weapon, record->hit_mode) == ATTACK_CLASS_RANGED;
    // ATTACK_HIT is not set at this point, so the damage falls on the attacker. Hitting oneself
    // takes precedence over exploding; a ranged weapon delivers all its fired rounds, anything
    // else a single one.
    if (record->attacker_flags & ATTACK_HIT_SELF) {
        attack_compute_damage(record, ranged ? record->rounds : 1, 2);
    } else if (record->attacker_flags & ATTACK_EXPLODE) {
        attack_compute_damage(record, 1, 2);
    }

    // Takes effect on the critter at once instead of being left in the record.
    if ((record->attacker_flags & ATTACK_LOSE_TURN) && is_critter(attacker)) attacker->data.critter.ap = 0;
    // Losing ammunition is expressed as firing everything left in the weapon. For attacks that are
    // not ranged the flag is removed.
    if (record->attacker_flags & ATTACK_LOSE_AMMO) {
        if (ranged) {
            record->rounds = item_ammo_count(weapon);
        } else {
            record->attacker_flags &= ~ATTACK_LOSE_AMMO;
        }
    }
    record->attacker_flags = replace_random_limb(record->attacker_flags);

    if (record->attacker_flags & ATTACK_RANDOM_HIT) {
        // The shot goes astray into someone else in front of the attacker.
        Object* other = ai_random_target(record);
        if (other != nullptr) {
            record->defender = other;
            record->defender_location = HIT_LOCATION_TORSO;
            // The critical flag gives way to ATTACK_HIT so that the damage goes to the new
            // defender and the rest of the attack treats it as a hit.
            record->attacker_flags = (record->attacker_flags & ~ATTACK_CRITICAL) | ATTACK_HIT;
            attack_compute_damage(record, ranged ? record->rounds : 1, 2);
        } else {
            // With nobody else to strike, the record points back at the original target, though
            // without a hit.
            record->defender = record->aimed_target;
        }
        record->target_tile = record->defender != nullptr ? record->defender->tile : -1;
    }
}

// ------------------------------------------------------------ missed shots

bool attack_stray_shot(AttackRecord* record) {
    // Follows a missed shot and looks for something else to strike. On success the struck object
    // replaces the defender, takes one round of normal damage and true is returned; otherwise only
    // the location is reset to the torso.
    Object* attacker = record->attacker;
    Object* defender = record->defender;
    if (attacker == nullptr || defender == nullptr) {
        record->defender_location = HIT_LOCATION_TORSO;
        return false;
    }
    const int range = item_attack_range(attacker, record->hit_mode);
    // The line runs on to the weapon's full range, so objects behind the target can be struck as
    // well as those in front.
    const int end = line_end(attacker->tile, defender->tile, range);
    int current = attacker->tile;
    Object* held = nullptr;
    Object* struck = nullptr;
    for (int i = 0; i < kTraceLimit && current != end; ++i) {
        Object* blocker = next_blocker(attacker, current, end, held);
        if (blocker == nullptr) break;
        bool pass = (blocker->flags & OBJECT_SHOOT_THRU) != 0 || blocker == defender;
        if (!pass && is_critter(blocker)) {
            // A living critter is struck with a third of the normal chance, so 60 becomes 20 in
            // 100; a body has a flat 5. Anything else that is not shoot-through stops the shot for
            // certain.
            int chance = critter_is_slain(blocker) ? 5
                                                   : determine_to_hit(attacker, attacker->tile, blocker,
                                                                      record->defender_location, record->hit_mode, 1) /
                                                         3;
            pass = roll_range(1, 100) > chance;
        }
        if (!pass) {
            struck = blocker;
            break;
        }
        current = trace_continue(current, blocker, end);
        held = blocker;
    }
    record->defender_location = HIT_LOCATION_TORSO;
    if (struck == nullptr) return false;
    record->defender = struck;
    record->target_tile = struck->tile;
    record->attacker_flags |= ATTACK_HIT;
    attack_compute_damage(record, 1, 2);
    return true;
}

// ------------------------------------------------------------ bursts

int attack_burst(AttackRecord* record, int chance, int* hits_out, int* rounds_out, int animation) {
    // Splits a burst into a centre line and two side lines. It returns the outcome and gives the
    // hits on the defender through hits_out, leaving that damage to the caller, while bystanders
    // are stored as extras with their damage already computed.
    Object* attacker = record->attacker;
    Object* defender = record->defender;
    Object* weapon = record->weapon;
    // The number fired is the smaller of the burst size and the rounds loaded. It is reported
    // before the roll, so a critical failure still spends it.
    int rounds = item_ammo_count(weapon);
    const int burst = item_weapon_burst(weapon);
    if (burst < rounds) rounds = burst;
    if (rounds < 0) rounds = 0;
    *rounds_out = rounds;
    *hits_out = 0;

    const int outcome = roll_check(chance, stat_value(attacker, STAT_CRITICAL_CHANCE), nullptr);
    if (outcome == ROLL_CRITICAL_FAILURE) return outcome;
    // The extra 20 helps only the centre rolls; attack_burst_line works out its own chances.
    if (outcome == ROLL_CRITICAL_SUCCESS) chance += 20;

    int centre_rolls;
    int centre_line;
    int left_line;
    int right_line;
    if (animation == kAnimFireBurst) {
        // Ten rounds give a third of 3: one centre roll, 3 for the centre line, 3 left and the
        // remaining 4 right. Twenty give three centre rolls and 6, 6 and 8. Fewer than three
        // rounds make one centre roll and send the rest to the right.
        const int third = rounds / 3;
        if (third == 0) {
            centre_rolls = 1;
            centre_line = 0;
            left_line = 0;
            right_line = rounds - 1;
        } else {
            centre_rolls = third / 2 > 1 ? third / 2 : 1;
            centre_line = third / 2 > 0 ? third : third - 1;
            left_line = third;
            right_line = rounds - 2 * third;
        }
    } else {
        centre_rolls = 1;
        centre_line = 1;
        left_line = 1;
        right_line = 1;
    }

    int hits = 0;
    for (int i = 0; i < centre_rolls; ++i) {
        if (roll_check(chance, 0, nullptr) >= ROLL_SUCCESS) ++hits;
    }
    // When every centre roll misses, a stray round may strike someone else, who then becomes the
    // record's defender. The local defender still holds the original target, so the lines below
    // keep their aim.
    if (hits == 0 && attack_stray_shot(record)) hits = 1;

    const int range = item_attack_range(attacker, record->hit_mode);
    if (defender != nullptr) {
        const int centre_end = line_end(attacker->tile, defender->tile, range);
        // Rounds that already hit come out of the centre line's share: with 6 rounds and 2 hits, 4
        // fly on.
        hits += attack_burst_line(record, centre_end, centre_line - hits, animation);

        int base = defender->tile;
        // The side lines pass through the hexes on either side of base. For a target within 3
        // hexes, base is moved out to 3, which keeps the lines from fanning out too widely at
        // close range.
        if (tile_hex_distance(attacker->tile, defender->tile) <= 3) {
            base = line_end(attacker->tile, defender->tile, 3);
        }
        const int dir = tile_direction_to(base, attacker->tile);
        const int left_end = line_end(attacker->tile, tile_step(base, (dir + 1) % 6, 1), range);
        const int right_end = line_end(attacker->tile, tile_step(base, (dir + 5) % 6, 1), range);
        hits += attack_burst_line(record, left_end, left_line, animation);
        hits += attack_burst_line(record, right_end, right_line, animation);
    }
    *hits_out = hits;

    // Makes the outcome agree with what was struck: a failed roll that hit anyone becomes a
    // success, and a success, even a critical one, that hit nobody becomes a failure.
    if (outcome == ROLL_FAILURE && (hits > 0 || record->extras_count > 0)) return ROLL_SUCCESS;
    if (outcome >= ROLL_SUCCESS && hits == 0 && record->extras_count == 0) return ROLL_FAILURE;
    return outcome;
}

// Walks one line of a burst and returns the hits on the record's defender; everyone else struck
// goes into the extras. The line ends at the first object that is not a critter, when the rounds
// run out or when the extras are full.
int attack_burst_line(AttackRecord* record, int end, int rounds, int animation) {
    Object* attacker = record->attacker;
    if (attacker == nullptr) return 0;
    const bool spray = animation == kAnimFireContinuous;
    int current = attacker->tile;
    Object* held = nullptr;
    int hits_on_defender = 0;
    // A continuous spray does not use up rounds, so its lines run on through every critter until
    // one of the other limits.
    for (int i = 0; i < kTraceLimit && (rounds > 0 || spray) && record->extras_count < kAttackExtrasMax; ++i) {
        Object* blocker = next_blocker(attacker, current, end, held);
        if (blocker == nullptr || !is_critter(blocker)) break;
        int available = spray ? 1 : rounds;
        const int p = determine_to_hit(attacker, attacker->tile, blocker, HIT_LOCATION_TORSO, record->hit_mode, 1);
        int hits = 0;
        // Each hit earns another roll, and the first failed roll lets the remaining rounds fly on.
        // Only hits use up rounds, so a critter that is missed costs none.
        if (roll_range(1, 100) <= p) {
            while (available > 0) {
                --available;
                ++hits;
                if (!spray) --rounds;
                if (roll_range(1, 100) > p) break;
            }
        }
        if (blocker == record->defender) {
            hits_on_defender += hits;
        } else if (hits > 0) {
            bool added = false;
            const int index = find_or_add_extra(record, blocker, &added);
            if (index >= 0) {
                AttackRecord* scratch = &g_burst_scratch;
                scratch_for(scratch, record, blocker);
                scratch->attacker_flags = ATTACK_HIT;
                attack_compute_damage(scratch, hits, 2);
                // A critter crossed by a second line of a burst has the new damage added to the
                // old. In a spray it keeps the first result, so overlapping lines do not hurt it
                // twice.
                if (added) {
                    record->extras_damage[index] = scratch->defender_damage;
                    record->extras_flags[index] = scratch->defender_flags;
                    record->extras_knockback[index] = scratch->defender_knockback;
                } else if (!spray) {
                    record->extras_damage[index] += scratch->defender_damage;
                    record->extras_flags[index] |= scratch->defender_flags;
                    record->extras_knockback[index] += scratch->defender_knockback;
                }
            }
        }
        if (current == end) break;
        current = trace_continue(current, blocker, end);
        held = blocker;
    }
    // In a spray the defender's hits come only from the centre rolls or the stray shot, never from
    // the lines.
    return spray ? 0 : hits_on_defender;
}

// ------------------------------------------------------------ explosions

void compute_explosion_on_extras(AttackRecord* record, int centre_is_attacker, int thrown, int no_damage) {
    // Damages the living critters in the rings around a centre: the attacker, the struck defender
    // or, after a miss, the bare target tile. The centre hex itself is not scanned.
    Object* centre = nullptr;
    if (centre_is_attacker) {
        centre = record->attacker;
    } else if (record->attacker_flags & ATTACK_HIT) {
        centre = record->defender;
    }
    const int centre_tile = centre != nullptr ? centre->tile : record->target_tile;
    if (centre_tile == -1 || record->attacker == nullptr) {
        debug_printf("\nError: compute_explosion_on_extras: Called with bad target/tileNum");
        return;
    }
    const int elevation = record->attacker->elevation;
    const int radius = thrown ? 2 : 3;

    auto reached = [&](Object* critter) {
        // Traces from the critter back to the centre. Other critters give no shelter, but any
        // other object in between does, unless it is the centre itself.
        int current = critter->tile;
        Object* held = nullptr;
        for (int i = 0; i < kTraceLimit; ++i) {
            Object* blocker = next_blocker(critter, current, centre_tile, held);
            if (blocker == nullptr || blocker == centre) return true;
            if (!is_critter(blocker)) return false;
            if (current == centre_tile) return true;
            current = trace_continue(current, blocker, centre_tile);
            held = blocker;
        }
        return true;
    };

    int ring_start = centre_tile;
    // Ring k is entered by stepping once more in direction 0 and is walked in 6k hexes, turning
    // every k steps. Radius 2 covers 6 + 12 = 18 hexes and radius 3 covers 36.
    for (int k = 1; k <= radius; ++k) {
        ring_start = tile_step(ring_start, 0, 1);
        int tile = ring_start;
        int dir = 2;
        int steps = 0;
        for (int i = 0; i < 6 * k; ++i) {
            Object* obj = obj_blocker_at_tile(centre, tile, elevation);
            if (is_critter(obj) && !critter_is_slain(obj) && (obj->flags & OBJECT_SHOOT_THRU) == 0 && reached(obj)) {
                if (obj == record->attacker) {
                    const int32_t flags = record->attacker_flags;
                    // Clearing ATTACK_HIT for this one call directs the damage at the attacker.
                    // The saved flags are then put back with the hit and backwash marks added.
                    record->attacker_flags &= ~ATTACK_HIT;
                    attack_compute_damage(record, 1, 2);
                    record->attacker_flags = flags | ATTACK_HIT | ATTACK_BACKWASH;
                } else {
                    bool added = false;
                    const int index = find_or_add_extra(record, obj, &added);
                    // A critter already listed, from a burst or because it was met on another hex,
                    // keeps its earlier damage and is not hurt again.
                    if (index >= 0 && added) {
                        AttackRecord* scratch = &g_explosion_scratch;
                        scratch_for(scratch, record, obj);
                        // With no_damage set, the critters are still listed, with zero damage and
                        // no flags.
                        if (!no_damage) {
                            scratch->attacker_flags = ATTACK_HIT;
                            attack_compute_damage(scratch, 1, 2);
                        }
                        record->extras_damage[index] = scratch->defender_damage;
                        record->extras_flags[index] = scratch->defender_flags;
                        record->extras_knockback[index] = scratch->defender_knockback;
                    }
                }
                if (record->extras_count >= kAttackExtrasMax) return;
            }
            tile = tile_step(tile, dir, 1);
            if (++steps == k) {
                dir = (dir + 1) % 6;
                steps = 0;
            }
        }
    }
}

// ------------------------------------------------------------ deaths

void combat_mark_deaths(AttackRecord* record) {
    // Run this after all damage is in the record: flags are set from the totals at that moment and
    // later damage is not noticed.
    if (record == nullptr) return;
    mark_death(record->attacker, record->attacker_damage, &record->attacker_flags);
    mark_death(record->defender, record->defender_damage, &record->defender_flags);
    for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) {
        mark_death(record->extras[i], record->extras_damage[i], &record->extras_flags[i]);
    }
}

// ------------------------------------------------------------ the attack

namespace {

int compute_attack(AttackRecord* record);

}  // namespace

// Wrapping the calculation ensures the line cache is switched off again whichever way
// compute_attack returns.
int combat_compute_attack(AttackRecord* record) {
    g_keep_line_end = true;
    g_line_end = LineEnd{};
    const int result = compute_attack(record);
    g_keep_line_end = false;
    return result;
}

namespace {

// Gives 0, or -1 when the attack cannot be made. The check for doubled rounds comes after the
// burst, so after -1 the record may already hold partial results and should not be applied.
int compute_attack(AttackRecord* record) {
    if (record == nullptr || record->attacker == nullptr || record->defender == nullptr) return -1;
    Object* attacker = record->attacker;
    Object* defender = record->defender;
    Object* weapon = record->weapon;
    const int mode = record->hit_mode;
    const bool by_player = attacker == obj_dude;

    const int range = item_attack_range(attacker, mode);
    const int dist = obj_hex_distance(attacker, defender);
    if (range < dist) return -1;

    const int animation = item_attack_anim(attacker, mode);
    // The chance is taken with the location as requested; only then is an uncalled shot turned
    // into a torso hit, so any penalty for an uncalled shot is the one that counts.
    int chance = determine_to_hit(attacker, attacker->tile, defender, record->defender_location, mode, 1);
    const int type = damage_type_of(attacker, weapon);
    const bool explosive_throw = is_explosive_throw(animation, type);
    if (record->defender_location == HIT_LOCATION_UNCALLED) record->defender_location = HIT_LOCATION_TORSO;
    const int attack_class = item_weapon_attack_class(weapon, mode);
    const bool ranged = is_ranged_class(attack_class);

    int hits = 1;
    int multiplier = 2;
    int rounds = 1;

    int outcome;
    if (animation == kAnimFireBurst || animation == kAnimFireContinuous) {
        outcome = attack_burst(record, chance, &hits, &rounds, animation);
    } else {
        // Subtracting the location penalty makes harder spots more likely to give a critical: a
        // chance of 5 with a penalty of -40 becomes 45.
        const int bonus =
            stat_value(attacker, STAT_CRITICAL_CHANCE) - attack_location_penalty(record->defender_location);
        outcome = roll_check(chance, bonus, nullptr);
    }

    // Turns half of the plain failures into critical ones. The attacker is not checked, so the
    // player's trait or perk affects everyone who fights.
    if (outcome == ROLL_FAILURE &&
        (trait_is_chosen(kTraitButterfingers) || (obj_dude != nullptr && perk_get_rank(obj_dude, kPerkIllOmen) > 0)) &&
        roll_range(0, 1) == 1) {
        outcome = ROLL_CRITICAL_FAILURE;
    }

    if (outcome == ROLL_SUCCESS && by_player &&
        (attack_class == ATTACK_CLASS_UNARMED || attack_class == ATTACK_CLASS_MELEE)) {
        if (perk_get_rank(obj_dude, kPerkBoneBreaker) > 0) outcome = ROLL_CRITICAL_SUCCESS;
        if (perk_get_rank(obj_dude, kPerkQuietKnife) > 0) {
            // Rotations run 0-5, so a difference of 5 means neighbouring directions across the
            // wrap, such as 0 and 5. Facing nearly the same way puts the attacker behind the
            // target.
            const int turn = std::abs(attacker->rotation - defender->rotation);
            const bool same_way = turn == 0 || turn == 1 || turn == 5;
            if (same_way && critter_pc_flag_test(PC_FLAG_SNEAKING)) {
                // 4 is double damage, given only while the target does not already have the player
                // as who_hit_me. A critical hit replaces this value with its own multiplier.
                multiplier = is_critter(defender) && defender->data.critter.who_hit_me == obj_dude ? 2 : 4;
            }
        }
        int threshold = 0;
        switch (mode) {
            case HIT_MODE_HAMMER_PUNCH:
            case HIT_MODE_POWER_KICK:
                threshold = 5;
                break;
            case HIT_MODE_JAB:
            case HIT_MODE_HOOK_KICK:
                threshold = 10;
                break;
            case HIT_MODE_HAYMAKER:
                threshold = 15;
                break;
            case HIT_MODE_PALM_STRIKE:
                threshold = 20;
                break;
            case HIT_MODE_PIERCING_STRIKE:
                threshold = 40;
                break;
            case HIT_MODE_PIERCING_KICK:
                threshold = 50;
                break;
            default:
                break;
        }
        // The threshold is the percent chance for these special moves to turn a success into a
        // critical; moves not listed keep 0 and skip the roll.
        if (threshold > 0 && roll_range(1, 100) <= threshold) outcome = ROLL_CRITICAL_SUCCESS;
    }

    if (attack_class == ATTACK_CLASS_RANGED) {
        record->rounds = rounds;
        // The odds are luck in ten: luck 6 turns 60 percent of plain successes into criticals.
        if (outcome == ROLL_SUCCESS && by_player && perk_get_rank(obj_dude, kPerkThreadTheNeedle) > 0 &&
            roll_range(1, 10) <= stat_value(obj_dude, STAT_LUCK)) {
            outcome = ROLL_CRITICAL_SUCCESS;
        }
    } else if (weapon != nullptr && item_ammo_capacity(weapon) > 0) {
        record->rounds = 1;
    }

    // Two weapons spend twice the rounds; they cannot spend more than they hold.
    if (weapon != nullptr) {
        const int spent = item_weapon_double_for(weapon, record->rounds);
        // Refuses only when the doubling asks for more than is loaded; an undoubled count passes
        // without this check.
        if (spent > record->rounds && spent > item_ammo_count(weapon)) return -1;
        record->rounds = spent;
    }

    switch (outcome) {
        case ROLL_CRITICAL_SUCCESS:
            multiplier = attack_critical_hit(record);
            [[fallthrough]];
        case ROLL_SUCCESS:
            record->attacker_flags |= ATTACK_HIT;
            // An additional knockout chance on any hit, equal to strength minus 8: 2 percent at
            // strength 10 and none at 8 or less.
            if (weapon_perk(weapon) == kWeaponPerkKnockout &&
                roll_range(1, 100) <= stat_value(attacker, STAT_STRENGTH) - 8) {
                record->defender_flags |= ATTACK_KNOCKED_OUT;
            }
            attack_compute_damage(record, hits, multiplier);
            break;
        case ROLL_FAILURE:
            if (ranged) attack_stray_shot(record);
            break;
        case ROLL_CRITICAL_FAILURE:
            attack_critical_failure(record);
            break;
        default:
            break;
    }

    // A ranged attack that struck nothing and was no critical failure still comes down somewhere.
    // This finds the place, and whatever stands there is hit.
    if (ranged && (record->attacker_flags & (ATTACK_HIT | ATTACK_CRITICAL)) == 0 && record->defender != nullptr) {
        Object* aimed = record->defender;
        int end;
        if (explosive_throw) {
            // A thrown explosive scatters from the target in a random direction by up to half the
            // distance thrown: at 10 hexes, 1 to 5. The lower limit keeps the scatter at one hex
            // when half the distance rounds to zero.
            const int steps = roll_range(1, dist / 2);
            end = tile_step(aimed->tile, roll_range(0, 5), steps > 1 ? steps : 1);
        } else {
            end = line_end(attacker->tile, aimed->tile, range);
        }
        record->target_tile = end;
        // The trace starts from the target and uses it as the mover, so it cannot be struck again
        // by the shot that missed it.
        Object* struck = next_blocker(aimed, aimed->tile, end, nullptr);
        if (struck != nullptr) {
            record->target_tile = struck->tile;
        } else {
            struck = obj_blocker_at_tile(aimed, end, aimed->elevation);
        }
        if (struck != nullptr && (struck->flags & OBJECT_SHOOT_THRU) == 0) {
            record->attacker_flags |= ATTACK_HIT;
            record->defender = struck;
            attack_compute_damage(record, 1, 2);
        }
    }

    // The blast is centred on what was hit, or on the landing tile after a plain miss. A critical
    // failure that hit nobody sets off a blast only if its result includes ATTACK_EXPLODE, and
    // then around the attacker.
    if ((type == kDamageTypeExplosive || explosive_throw) &&
        ((record->attacker_flags & ATTACK_HIT) || (record->attacker_flags & ATTACK_CRITICAL) == 0)) {
        compute_explosion_on_extras(record, 0, explosive_throw, 0);
    } else if (record->attacker_flags & ATTACK_EXPLODE) {
        compute_explosion_on_extras(record, 1, explosive_throw, 0);
    }

    // Comes last because stray shots and explosions may still have added victims and damage above.
    combat_mark_deaths(record);
    return 0;
}

}  // namespace
