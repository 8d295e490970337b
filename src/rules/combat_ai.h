// The combat AI: who notices whom, the AI's copy of the combatants, the
// encounter fight set up before a combat starts, fleeing and moving away,
// armour choice for party members and taunts floating over critters.
#pragma once

#include <cstdint>

struct AttackRecord;
struct Object;

// Critter combat-state bits used by the AI.
constexpr int32_t AI_STATE_AWARE = 0x1;
constexpr int32_t AI_STATE_LEAVING = 0x2;
constexpr int32_t AI_STATE_FLEEING = 0x4;

// Taunt kinds of combatai_msg.
enum AiTauntKind { AI_TAUNT_RUN, AI_TAUNT_MOVE, AI_TAUNT_ATTACK, AI_TAUNT_MISS, AI_TAUNT_HIT };

// One combat turn of a critter other than the player: it flees when hurt
// too much, takes drugs, picks whom to fight (the forced target when given),
// positions itself, attacks, and without a target follows its leader.
void combat_ai_turn(Object* critter, Object* forced);
// Attacks a target until it cannot go on (at most 10 tries): approaching,
// reloading, changing weapons, aiming.
void ai_attack(Object* critter, Object* target);
// One attack, aimed at a random location now and then by the packet and the
// critter's wits. 0 when the attack started (and its animations are over),
// -1 when it did not.
int ai_called_shot_attack(Object* critter, Object* target, int hit_mode);
// Readies the best weapon of the inventory (or fetches one from the ground):
// 0 when the critter can then pay its attack, else -1.
int ai_ready_best_weapon(Object* critter, int* hit_mode, Object** weapon, Object* target);
// Walks to an item and picks it up; the item as it is held, or null.
Object* ai_pick_up_item(Object* critter, Object* item);
// Healing drugs when hurt, other drugs by the packet's chem_use, drugs
// fetched from the ground when the inventory has none.
void ai_use_chems(Object* critter);
// A critter with its wits about it lights a flare in the dark.
void ai_use_light_item(Object* critter, Object* item);

// The AI's combatant list: a copy made when combat starts, freed when it ends;
// a critter taken out of combat leaves it.
void ai_set_combatants(Object** combatants, int count);
void ai_clear_combatants();
void ai_forget_critter(Object* critter);
int ai_combatant_count();
Object* ai_combatant(int index);
// Sorts the list nearest first from a critter.
void ai_sort_by_distance(Object* from);

// Whether observer notices target: sight in front of it (5 x perception,
// halved for a target that carries 0x20000), hearing all around (perception,
// doubled in combat); a sneaking player is harder to notice.
bool ai_can_notice(Object* observer, Object* target);
// Teammates of a critter that notice it become aware of the fight.
void ai_teammates_notice(Object* critter);
// Every listed critter that notices the object becomes aware; a death it
// cannot explain makes it move away from the corpse.
void ai_onlookers_notice(Object* object);

// The critter this one should fight: the player's target for a party
// member set to defend him, its own attacker, then the nearest critter
// fighting it, fighting a teammate or hit by a teammate (by strength for
// "strongest"/"weakest"), the first it can notice and reach or attack.
Object* ai_danger_source(Object* critter);
// Whether a waiting critter joins the fight (it runs its combat_p_proc).
bool ai_wants_to_join(Object* critter);
// Whether a critter lets the player end combat.
bool ai_agrees_to_end_combat(Object* critter);

// The encounter pair: everyone of the elevation but the player becomes
// aware; at the next combat start each side takes the nearest living critter
// of the other as its enemy.
void ai_set_encounter_fight(Object* a, Object* b);
void ai_apply_encounter_fight(Object** combatants, int count);
void ai_forget_encounter_pair();

// Runs away from a critter (the player for null): fleeing when nearer than
// the packet's max_dist, else leaving.
void ai_flee(Object* critter, Object* from);
// Walks up to n hexes away from an object (-1 refused with distance "stay").
int ai_move_away(Object* critter, Object* from, int n);

// A critter's threat: the largest of its melee damage and its held weapons'
// maximum damage, plus its armour class; 0 for the knocked out and the dead.
int ai_attack_threat(Object* critter);
// The critter turns on an attacker unless its current enemy is at least as
// threatening.
void ai_consider_attacker(Object* critter, Object* attacker);

// Whether a critter can and wants to use a weapon in a hit mode: arms, art,
// skill against the packet's min_to_hit and the packet's preferred classes.
bool ai_weapon_usable(Object* critter, Object* weapon, int hit_mode);
// The hit mode a critter attacks with: a punch without a weapon, else the
// primary or secondary attack by its packet's area_attack_mode.
int ai_pick_hit_mode(Object* critter, Object* weapon, Object* target);
// The better of two weapons (either may be null) for a critter against a
// target, by its preference row, damage, cost and friendly fire.
Object* ai_better_weapon(Object* critter, Object* best, Object* candidate, Object* target);
// The best weapon of the inventory other than the one in the second hand
// that the critter can use (and, with check, pay for); null when none.
Object* ai_find_best_weapon(Object* critter, int check, Object* target);
// Ammunition of the inventory that fits the weapon (the light-charged weapon
// needs bright light instead). A misfit met on the way makes a critter put
// away a weapon that cannot reach beyond 2 hexes.
bool ai_find_ammo(Object* critter, Object* weapon, Object** ammo);
// Loads the weapon of the second hand from the inventory when it is not full.
void ai_refill_weapon_ammo(Object* critter, int announce);
// The nearest item of a kind within perception + 5 hexes that the critter
// would take: usable weapons (kind 3), ammunition for its weapon (4), wanted
// drugs (others). Critters of body type 0 only.
Object* ai_find_nearby_item(Object* critter, int kind);

// Whether a friend would be hurt by the critter's attack on the target: the
// burst's extras, or teammates within the blast (shrunk by low
// intelligence). A shooter inside its own blast is told to back off that
// many hexes when back is given, else the test objects.
bool ai_friendly_fire_check(Object* critter, Object* weapon, int hit_mode, Object* target, int* back);
// The same for one friend in particular.
bool ai_friendly_fire_for(Object* shooter, Object* target, Object* friend_, Object* weapon);
// Moves the goal tile out of the line of fire of teammates attacking the
// same target. -1 without a target, tile or combatant list.
int ai_avoid_line_of_fire(Object* critter, Object* target, int* tile);
// Walks or runs up to n hexes toward the target (or the critter in the way).
// -1 when refused (n <= 0, "stay", "stay close" too far from the player,
// already adjacent) or the animation cannot start.
int ai_move_toward(Object* critter, Object* target, int n, int taunt);
// Positions the critter by its distance preference, then out of its
// teammates' line of fire.
void ai_move_by_distance(Object* critter, Object* target);

// Another critter for an attack gone wrong: from a random place in the
// AI's list, going round once, the first critter other than the attacker and
// the defender that stands in front of the attacker and can be attacked with
// the record's hit mode; null when none.
Object* ai_random_target(AttackRecord* record);

// Test seam: an observer of every hex path the AI asks for (null: none).
using AiPathObserver = void (*)(Object* mover, int from, int to);
void ai_set_path_observer(AiPathObserver observer);

// The best armour of a party member's inventory better than the worn one, or
// null.
Object* ai_find_best_armor(Object* critter);

// Taunts: picks a text of the packet's range for the kind and adds a step to
// the animation sequence being built that shows it over the critter. For
// AI_TAUNT_HIT the range is that of the record's hit location on its
// defender (no record: nothing); the other kinds need no record. 0, or -1
// when nothing is said.
int combatai_msg(Object* critter, AttackRecord* record, int kind, int delay);
// The animation step of a taunt.
int ai_show_taunt(void* buffer, Object* critter);
// Plays the critter's "thinking" animation and prints misc message n with its
// name (and the item's).
void ai_print_message(Object* critter, Object* item, int n);
