// Turn-based combat: the combatants of the player's elevation in three groups
// (active, waiting, the rest), rounds of turns in sequence order, the player's
// turn as an input loop and every other turn played by the combat AI, target
// outlines, experience from kills, and the combat section of saved games.
#pragma once

#include <cstdint>

struct Object;
struct File;
struct MessageList;

// Combat flags.
constexpr int32_t COMBAT_RUNNING = 0x1;
constexpr int32_t COMBAT_PLAYER_MAY_ACT = 0x2;
constexpr int32_t COMBAT_PLAYER_ASKED_END = 0x8;

// Combat's flag word: COMBAT_RUNNING is set while combat runs.
extern int32_t combat_flags;

// The current combatant's free move points: walking in combat spends them
// before action points. Set at each turn's start.
extern int32_t combat_free_move;

// Attack animation sequences still running; every wait on attacks pumps
// input until it is 0 again.
extern int32_t combat_pending_animations;

// How a caller starts a fight: who opens it against whom, and bonuses and
// limits that hold for its first round.
struct CombatStart {
    Object* attacker;          // moved to the front of the first round
    Object* defender;          // right behind the attacker
    int32_t ap_bonus;          // added to every combatant's action points
    int32_t to_hit_bonus;      // added to every chance to hit
    int32_t damage_bonus;      // added to the defender's damage
    int32_t min_damage;        // the defender's damage is at least this
    int32_t max_damage;        // and at most this (0x7FFFFFFF: no limit)
    int32_t override_results;  // nonzero: the defender's results are replaced
    int32_t attacker_results;
    int32_t target_results;
};

// Start-up (state cleared, "combat.msg" loaded; -1 when it cannot be), reset
// and exit.
int combat_init();
void combat_clear_state();
void combat_shutdown();
// The list of "combat.msg".
MessageList* combat_message_list();

bool combat_is_running();
// The critter whose turn it is; null outside combat.
Object* combat_current_combatant();
// The record that started the running combat, while its first round lasts;
// null otherwise.
CombatStart* combat_start_record();

// The first index from start whose object's combat id equals id; count when
// none does.
int combat_find_combat_id(int start, int id, Object** objects, int count);

// What a combatant remembers during one combat, reached through its combat
// id. Every getter answers null (or 0) outside combat and for a critter that
// is no combatant; every setter then refuses with -1, as it does for a null
// critter and (move-away object, last target) the critter itself.
Object* combat_slot_move_away(Object* critter);
int combat_slot_set_move_away(Object* critter, Object* object);
Object* combat_slot_last_target(Object* critter);
// Stores null for a slain target.
int combat_set_last_target(Object* critter, Object* target);
Object* combat_slot_item_target(Object* critter);
int combat_slot_set_item_target(Object* critter, Object* item);
int combat_slot_round_value(Object* critter);
int combat_slot_set_round_value(Object* critter, int value);

// The combatants: active ones first, then waiting ones, then the rest.
int combat_active_count();
int combat_waiting_count();
int combat_total_count();
Object* combat_combatant(int index);
int combat_round();

// Runs a fight until it is over: with a start record its attacker, defender
// and the player open the first round; without one the player opens it (or,
// when a saved game in combat was loaded, resumes with his turn). 0, or -1
// when nothing started (a record whose both parties stand on another
// elevation, or combat could not begin).
int combat_run(CombatStart* start);
// One combatant's turn (the player's input loop or the AI); resume: the
// player's turn of a loaded game. 0 goes on, -1 ends combat.
int combat_turn(Object* critter, int resume);
// The player's turn: input until he ends the turn (space), runs out of
// points, or ends combat (Enter, when nobody objects). 0 turn over, -1 end.
int combat_player_turn();
// After a round's turns: the player's teammates that notice him become aware,
// and each waiting critter that wants to fight joins and takes a turn at once.
void combat_add_late_joiners();

// Starts combat on the current elevation: every critter of it becomes a
// waiting combatant with its combat id; the interface switches to combat.
// Nothing more when combat already runs.
void combat_begin(Object* attacker);
// Outlines, the main attack record, the current combatant, the AI's copy of
// the combatants and the highlight preference, at start and after a load.
void combat_ready_state(Object* attacker);
// Ends combat: weapons reloaded, combat words cleared, experience awarded,
// the interface back to peace.
void combat_end();
// Whether the fight is over: at most one active combatant, the player not
// among them, or only the player's team left with no quarrel inside it.
bool combat_is_over();
// Round order: sequence (stat 13) descending, then luck (stat 6) descending.
int combat_sequence_compare(Object* a, Object* b);

// Takes a critter out of the running combat (it left the map, was destroyed
// or joined the party). Nothing outside combat or for a non-combatant.
void combat_remove_critter(Object* critter);
// Zeroes a critter's result flags and damage taken this turn.
void combat_clear_results(Object* critter);
// A knocked-down critter gets up (spending action points) and the call waits
// for the attack animations.
void combat_stand_up(Object* critter);
// Pumps input while attack animations are pending.
void combat_wait_for_animations();
// Prints the text, runs the critter's destroy_p_proc and kills it (not the
// player).
void combat_kill_with_message(Object* critter, const char* text);
// Tears a running combat down before a saved game is read.
void combat_end_on_load();
// Re-reads the target_highlight preference; in combat turns outlines on or
// off when it changed.
void combat_reapply_highlight();
// Gives the player experience with a message on the monitor (nothing for 0 or
// less, or when the player is slain).
void combat_award_experience(int amount);
// Adds to the experience awarded when the running combat ends.
void combat_add_kill_experience(int amount);

// The critter recorded as having knocked the player out (null: none), and
// its team for scripts (-1 when none or the player is dead).
void combat_set_knocked_out_by(Object* critter);
int combat_get_knockout_team();

// Target outlines: kind 32 for a critter behind cover within sight, 8 for
// the player's team and 1 for others in the line of fire.
void combat_outline_critter(Object* critter, bool show);
void combat_show_outlines();
void combat_hide_outlines();

// Save section: 0 or -1 (a running combat without its slot table fails).
// A load checks the groups against the total and the saved ids against the
// critters of the elevation (each once, the player among them); on failure
// nothing of it stays and combat does not run.
int combat_save(File* file);
int combat_load(File* file);
