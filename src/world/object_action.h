// Object actions: what the player's and the critters' actions, the
// inventory screens and the script opcodes do to single objects: looking and
// examining, picking up, dropping, taking out of an inventory, destroying,
// placing on or near a hex, giving an object its script and paying the action
// points of an action. An operation on a scripted object first runs the
// matching procedure of its script; a script that sets its override word
// skips the built-in behaviour. Texts come from "proto.msg".
#pragma once

#include <cstdint>

#include "world/object.h"

// Runs procedure proc of the object's script (when it has one) with source
// and target set: 1 when the script set its override word, 0 when it did not
// or the object has no script, -1 when the script record cannot be had. The
// script's return value goes to *return_value when asked for (0 without a
// script).
int obj_run_script_proc(Object* obj, int proc, Object* source, Object* target,
                        int32_t* return_value = nullptr);

// Creates the script the object's prototype names (type in its top byte,
// scripts-list index below) and writes its sid (-1 first; -1 stays when the
// prototype names none). 0, or -1 when no script was made.
int obj_new_sid(Object* obj, int32_t* sid);
// The same for a given script type and scripts-list index; the object always
// gets a new id and its sid word is set.
int obj_new_sid_inst(Object* obj, int type, int index);
// Copies the sid word; -1 when it is -1.
int obj_sid(Object* obj, int32_t* sid);

// Where texts go: the message monitor (display_print) or a caller's own.
using ObjOutputProc = int (*)(const char* text);

// A one-line look at the target, handed to output (obj_look_at: the message
// monitor). Always -1.
int obj_look_at(Object* looker, Object* target);
int obj_look_at_func(Object* looker, Object* target, ObjOutputProc output);

// Examines the target: its description, and for the player as looker a line
// on a critter's health (with the detailed-examine perk its hit points and
// weapon), a weapon's load, ammunition's modifiers or the car's fuel.
// obj_examine hands the texts to the message monitor. 0, or -1 when the
// looker is dead, the target is a tile, its script record cannot be had or
// a text of the player's lines is missing.
int obj_examine(Object* looker, Object* target);
int obj_examine_func(Object* looker, Object* target, ObjOutputProc output);

// Picks the item up (a step procedure: the parameter is the critter). 0, or
// -1 when the item's script record cannot be had.
int obj_pickup(void* critter, Object* item);
// The critter drops the item at its feet (or at the feet of whoever holds
// it). 0 (also when a script overrides or the item is not held); -1 for no
// item or a script record that cannot be had.
int obj_drop(Object* critter, Object* item);
// Takes one of the item out of the critter's inventory; a wielded item or the
// player's armour leaves the critter's art. The result of item_remove_count.
int obj_remove_from_inven(Object* critter, Object* item);

// Destroys an object wherever it is: a held object first leaves its owner's
// inventory, its timed events are removed and it is destroyed; a map
// object's area is redrawn. 0, -1 for no object.
int obj_remove_and_destroy(Object* obj);

// Puts the object, made visible, on the tile, or when something blocks it on
// a free hex around it from which the player can be reached (searched from
// radius up to 6 hexes out; a radius of 7 or more keeps the tile). 0, -1 for
// tile -1.
int obj_attempt_placement(Object* obj, int tile, int elevation, int radius);

// Puts the object, made visible, on the tile, or when the player cannot
// reach it on the first reachable hex of a walk around the player (the tile
// itself once the walk is more than 8 hexes away). 0, -1 for no object or
// tile -1.
int obj_place_near_player(Object* obj, int tile, int elevation);

// The action-point step of an action (the parameter is the actor): outside
// combat 0; in combat 3 points are taken, or -1 (proto message 700 for the
// player) when fewer are left.
int obj_pay_action_points(void* actor, Object* object);
