// Using objects and items: a critter uses scenery (stairs, ladders, doors,
// scripted objects), uses an item by itself (books, flares, explosives,
// powered devices, scripted consumables), uses an item on something (healing
// items, drugs, fuel for the car) or uses a skill on an object. The object's
// script runs first (use_p_proc, use_obj_on_p_proc, use_skill_on_p_proc); a
// script that sets its override word skips the built-in behaviour; a script
// record that cannot be had gives -1. Texts come from "proto.msg".
//
// Results of the item operations: 0 used (the item stays), 1 used up (the
// caller destroys it), 2 put down (the caller lays it at the holder's feet),
// -1 cannot be used.
#pragma once

struct Object;

// Uses scenery: doors through obj_use_door, stairs and ladders move the user
// (or post a map change), anything else tells the player it is of no use.
// 0, or -1 (the player using a non-scenery object, an unknown prototype, a
// missing message 480).
int obj_use(Object* user, Object* target);
// Uses an item by itself: 0, 1, 2 or -1.
int obj_use_item(Object* user, Object* item);
// The interface bar's use: an item used up or put down leaves the hand, which
// is refilled from a like item. 0 after such a use, else obj_use_item's result.
int obj_use_item_in_hand(Object* user, Object* item);
// Uses an item on a target: 0, 1 or -1, or a script's return value.
int obj_use_item_on(Object* user, Object* target, Object* item);
// The script opcode's use on: an item used up leaves the user's inventory
// (the hand refilled) and is destroyed, and the result is 0; otherwise as
// obj_use_item_on.
int obj_use_item_on_consume(Object* user, Object* target, Object* item);
// A critter uses a skill on an object: 0, or -1 (no target, a jammed lock, a
// script record that cannot be had).
int obj_use_skill_on(Object* critter, Object* target, int skill);
// Reading a book: 1 (used up), 0 in combat, -1 for anything but a book.
int obj_use_book(Object* item);
// Lighting a flare: 0, -1 for anything but an unlit flare's pid.
int obj_use_flare(Object* user, Object* item);
// The built-in use on (drugs, fuel for the car, flares).
int obj_use_item_on_default(Object* user, Object* target, Object* item);
