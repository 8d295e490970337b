// Attacks: the record of one attack (who strikes whom with what, where it
// lands, the damage and results for each party and the critters hit besides
// the target), the chance to hit, and the computation that fills the record
// before anything is shown or applied.
#pragma once

#include <cstdint>

struct Object;

// Hit locations.
constexpr int HIT_LOCATION_HEAD = 0;
constexpr int HIT_LOCATION_LEFT_ARM = 1;
constexpr int HIT_LOCATION_RIGHT_ARM = 2;
constexpr int HIT_LOCATION_TORSO = 3;
constexpr int HIT_LOCATION_RIGHT_LEG = 4;
constexpr int HIT_LOCATION_LEFT_LEG = 5;
constexpr int HIT_LOCATION_EYES = 6;
constexpr int HIT_LOCATION_GROIN = 7;
constexpr int HIT_LOCATION_UNCALLED = 8;
constexpr int HIT_LOCATION_COUNT = 9;

// Result flags of one party of an attack. The low byte and 0x8000 are the
// critter's own condition bits (DAM_* of rules/critter.h).
constexpr int32_t ATTACK_KNOCKED_OUT = 0x1;
constexpr int32_t ATTACK_KNOCKED_DOWN = 0x2;
constexpr int32_t ATTACK_CRIP_LEG_LEFT = 0x4;
constexpr int32_t ATTACK_CRIP_LEG_RIGHT = 0x8;
constexpr int32_t ATTACK_CRIP_ARM_LEFT = 0x10;
constexpr int32_t ATTACK_CRIP_ARM_RIGHT = 0x20;
constexpr int32_t ATTACK_BLINDED = 0x40;
constexpr int32_t ATTACK_DEAD = 0x80;
constexpr int32_t ATTACK_HIT = 0x100;
constexpr int32_t ATTACK_CRITICAL = 0x200;
constexpr int32_t ATTACK_ON_FIRE = 0x400;  // the victim plays animation 33
constexpr int32_t ATTACK_BYPASS = 0x800;
constexpr int32_t ATTACK_EXPLODE = 0x1000;
constexpr int32_t ATTACK_DESTROY = 0x2000;
constexpr int32_t ATTACK_DROP = 0x4000;
constexpr int32_t ATTACK_LOSE_TURN = 0x8000;
constexpr int32_t ATTACK_HIT_SELF = 0x10000;
constexpr int32_t ATTACK_LOSE_AMMO = 0x20000;
constexpr int32_t ATTACK_DUD = 0x40000;
constexpr int32_t ATTACK_HURT_SELF = 0x80000;
constexpr int32_t ATTACK_RANDOM_HIT = 0x100000;
constexpr int32_t ATTACK_CRIP_RANDOM = 0x200000;
constexpr int32_t ATTACK_BACKWASH = 0x400000;

constexpr int kAttackExtrasMax = 6;

// One attack. Filled by combat_attack_init and combat_compute_attack, then
// played, printed and applied.
struct AttackRecord {
    Object* attacker;
    int32_t hit_mode;  // 0..19
    Object* weapon;    // the attacker's item for the hit mode; null unarmed
    int32_t attacker_location;
    int32_t attacker_damage;
    int32_t attacker_flags;
    int32_t rounds;               // ammunition spent
    int32_t critical_message_id;  // -1 none
    Object* defender;             // may change to a stray target
    int32_t target_tile;          // -1 without a defender
    int32_t defender_location;    // 0..8
    int32_t defender_damage;
    int32_t defender_flags;
    int32_t defender_knockback;  // hexes
    Object* aimed_target;        // the defender first aimed at
    int32_t extras_count;        // 0..6
    Object* extras[kAttackExtrasMax];
    int32_t extras_location[kAttackExtrasMax];
    int32_t extras_damage[kAttackExtrasMax];
    int32_t extras_flags[kAttackExtrasMax];
    int32_t extras_knockback[kAttackExtrasMax];
};

// One row of a critical hit table.
struct CriticalHitRow {
    int32_t multiplier;  // in halves: 2 = x1, 3 = x1.5, 4 = x2
    int32_t flags;       // set on the defender
    int32_t stat;        // rolled against; -1 none
    int32_t modifier;    // of that roll
    int32_t fail_flags;  // added when the roll fails
    int32_t message_id;
    int32_t fail_message_id;  // used instead when the roll fails
};

constexpr int kCriticalLevelCount = 6;
constexpr int kCriticalFailureTypeCount = 7;
constexpr int kCriticalFailureBandCount = 5;

// The row of a critical hit on a critter of kill type kill_type (0..18) at a
// location (0..8) and effect level (0..5); null for anything out of range.
const CriticalHitRow* attack_critical_row(int kill_type, int location, int level);
// The same for the player as defender.
const CriticalHitRow* attack_player_critical_row(int location, int level);
// The flags of a critical failure of a weapon's failure type (0..6) in a band
// (0..4); 0 out of range.
int32_t attack_critical_failure_flags(int type, int band);
// The called-shot penalty of a location (0..8); 0 out of range.
int attack_location_penalty(int location);
