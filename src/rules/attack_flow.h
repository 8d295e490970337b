// One attack from the check to its application: whether it is possible, the
// callbacks counting its running animations, and the record applied to the
// world when the last one ends (result flags, damage, scripts, the AI).
#pragma once

#include <cstdint>

struct AttackRecord;
struct Object;

// Results of combat_check_attack.
enum CombatCheck : int {
    COMBAT_CHECK_OK = 0,
    COMBAT_CHECK_NO_AMMO = 1,
    COMBAT_CHECK_OUT_OF_RANGE = 2,
    COMBAT_CHECK_NO_ACTION_POINTS = 3,
    COMBAT_CHECK_TARGET_DEAD = 4,
    COMBAT_CHECK_LINE_BLOCKED = 5,
    COMBAT_CHECK_CRIPPLED_ARM = 6,
    COMBAT_CHECK_CRIPPLED_ARMS = 7,
};

// Whether attacker can attack target (may be null) in a hit mode now.
int combat_check_attack(Object* attacker, Object* target, int hit_mode, int aimed);

// One attack: computed into the main record, its animation sequence started
// and its action points paid; the record is applied when the sequence ends.
// 0, or -1 (out of range, failed sequencing: nothing spent or applied).
int combat_attack(Object* attacker, Object* defender, int hit_mode, int location);
// The player's attack on a target with the bar's current attack: a refused
// check prints why; outside combat it starts a fight the player opens against
// the target; an aimed attack asks for the location first.
void combat_player_attack(Object* target);
// Step procedures at the start and the end of every attack sequence: they
// count the running attack animations, and when the last one ends the
// pending attack spends its ammunition, prints its messages and is applied.
void combat_attack_anim_started();
void combat_attack_anim_done();
// Whether an attack waits for its animations to end.
bool combat_attack_pending();
// Forgets a pending attack (combat start-up and reset).
void combat_attack_clear_pending();

// Applies a computed attack: flags and damage of the attacker, the defender
// and the extras, with their scripts told and the AI stirred.
void combat_apply_attack(AttackRecord* record, int animate);
// Test seam: told of every attack applied, before it is, with the chance its
// roll was made against (-1 for a record combat_attack did not compute, such
// as an explosion's); null for none.
using AppliedAttackObserver = void (*)(const AttackRecord* record, int to_hit);
void combat_set_applied_attack_observer(AppliedAttackObserver observer);
// Damage to a critter (nothing for 0 or less, a non-critter or an
// invulnerable one): hit points, damage_p_proc (unless not_aimed or both are
// party members) and, when it dies, destroy_p_proc, kill experience and the
// removal of its script.
void combat_damage_critter(Object* critter, int damage, int animate, int not_aimed, Object* source);
// ORs the critter's part of result flags into its condition; a knockout
// queues its end, a death removes its queued events.
void combat_apply_result_flags(Object* critter, int flags);
