// Actions: what a decision looks like on the map. Attacks become animation
// sequences (melee, shots, throws and explosions, the victims' hits, falls
// and deaths); explosions and direct damage on a tile play and apply
// themselves; the walk-and-do actions walk the actor up to its target, check
// the reach, play the action's animation and call the world's operation as a
// step of the sequence.
#pragma once

struct AttackRecord;
struct Object;

// Builds the attack's sequence (melee, or ranged for shots and throws): 0, or
// -1 when an animation of the parties cannot be cleared or the sequence
// cannot start (nothing is applied then).
int action_attack_sequence(AttackRecord* record);
int action_melee_sequence(AttackRecord* record, int anim);
int action_ranged_sequence(AttackRecord* record, int anim);

// The reactions of the parties hit, added to the sequence being built (the
// extras get one chained step); action_extras_react builds the extras' own
// sequences after the main one ended.
int action_victims_react(AttackRecord* record, int anim, int delay);
int action_extras_react(AttackRecord* record);
int action_victim_reaction(Object* victim, int damage, int flags, Object* weapon, bool from_front, int knockback,
                           int direction, int anim, Object* attacker, int delay);

// Death and fall animations by damage, damage type, weapon and the violence
// preference.
int action_death_anim(Object* attacker, Object* victim, Object* weapon, int anim, int damage, bool from_front);
int action_anim_if_violent(Object* critter, int anim, int min_violence, bool from_front);
int action_fall_direction(Object* critter, int anim);
int action_violent_fall(Object* critter, int anim, int delay);
int action_knockback(Object* critter, int reaction, int hexes, int direction, int delay);

// An explosion at a tile: 0, -2 when animate is asked while another animated
// explosion runs, -1 when its sequence cannot start.
int action_explode(int tile, int elevation, int min_damage, int max_damage, Object* source, int animate);
// Damage of a type to the critter on a tile (exact: max_damage, armour
// ignored): 0, or -1 when the object or its sequence cannot be made.
int action_damage(int tile, int elevation, int min_damage, int max_damage, int damage_type, int animate,
                  int exact);
// Blast damage on a critter after its explosive threshold and resistance.
int action_blast_damage(int min_damage, int max_damage, Object* critter, int* knockback);
// True while an animated explosion runs.
bool action_explosion_running();

// Walk-and-do actions: 0 when the sequence started, -1 when refused.
int action_use_item_on(Object* actor, Object* target, Object* item);
int action_use_object(Object* actor, Object* target);
int action_climb(Object* actor, Object* target);
int action_pick_up(Object* actor, Object* item);
int action_loot_critter(Object* actor, Object* body);
int action_approach_and_talk(Object* player, Object* critter);
// 0, -1 without a hex path, -2 at 13 hexes or more.
int action_talk_range_check(Object* critter, Object* target);
bool action_push_allowed(Object* actor, Object* critter);
int action_push_aside(Object* actor, Object* critter);
// A skill (6..13) used on a target: 0 when started, -1 refused.
int skill_use(Object* actor, Object* target, int skill);
// The sneak skill toggles sneaking: 0; -1 for any other skill.
int action_toggle_sneak(int skill);
