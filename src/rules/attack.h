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

// The record of the running attack (reset for each combatant's turn) and the
// two scratch records of burst and explosion extras.
AttackRecord* attack_main_record();

// Fills a record for a new attack: the weapon is the attacker's item for the
// hit mode, the target tile the defender's (-1 without one), the aimed target
// the defender; every damage, flag and extra is cleared.
void combat_attack_init(AttackRecord* record, Object* attacker, Object* defender, int hit_mode, int location);

// The chance to hit (at most 95; may be negative) of an attack from a tile.
// With line_of_fire, the distance penalty always counts and critters in the
// line cost 10 each.
int determine_to_hit(Object* attacker, int tile, Object* defender, int location, int hit_mode, int line_of_fire);
int combat_to_hit(Object* attacker, Object* defender, int location, int hit_mode);
int combat_to_hit_from_tile(Object* attacker, int tile, Object* defender, int location, int hit_mode);
int combat_to_hit_no_range(Object* attacker, Object* defender, int location, int hit_mode);
// The player's uncalled chance with the bar's current attack; false when that
// attack is not possible now.
bool combat_player_hit_chance(Object* target, int* chance);

// Computes the whole attack into the record: the roll, criticals, damage,
// stray shots, bursts, explosions and deaths. -1 when the defender is out of
// range or the weapon lacks the rounds it spends.
int combat_compute_attack(AttackRecord* record);
// Damage of rounds shots with a multiplier in halves, on the defender when
// the attacker's flags hold ATTACK_HIT, else on the attacker.
void attack_compute_damage(AttackRecord* record, int rounds, int multiplier);
// A critical hit on the defender; returns the damage multiplier.
int attack_critical_hit(AttackRecord* record);
void attack_critical_failure(AttackRecord* record);
// A missed shot flies on and may strike something else; true when it did.
bool attack_stray_shot(AttackRecord* record);
// A burst or spray (animation 46 or 47): the roll, the three lines of fire.
int attack_burst(AttackRecord* record, int chance, int* hits, int* rounds, int animation);
// Rounds fired along the line from the attacker to end; returns the hits on
// the defender (0 for a spray).
int attack_burst_line(AttackRecord* record, int end, int rounds, int animation);
// The critters around a blast become extras (at most six).
void compute_explosion_on_extras(AttackRecord* record, int centre_is_attacker, int thrown, int no_damage);

// True when the straight line of fire from `from` to `to` is blocked by
// something that is not a critter (other than target); count (may be null)
// gets the critters in the way.
bool combat_line_blocked(Object* source, int from, int to, Object* target, int* count);
// Sets ATTACK_DEAD for every party whose damage leaves it at 0 hit points or
// below.
void combat_mark_deaths(AttackRecord* record);

// Benchmark seam: called with every straight-line trace an attack makes
// (mover, from, to, the object held out of the test); null for none.
using AttackTraceObserver = void (*)(Object* mover, int from, int to, Object* held);
void attack_set_trace_observer(AttackTraceObserver observer);
