// Inventory operations used outside the inventory screens: the items in a
// critter's hands and worn on its body, finding an object by id in an
// inventory, and the screens' current critter.
//
// Held and worn items stay in the critter's inventory list, marked by the
// object flags OBJECT_IN_LEFT_HAND, OBJECT_IN_RIGHT_HAND and OBJECT_WORN.
// While an inventory screen is open it keeps the shown critter's hand and
// worn items in three slots instead; the finders answer from those slots
// when asked about that critter and the slot is filled.
#pragma once

#include "world/object.h"

// The screens' state: the critter whose inventory they show (the player
// unless a screen switched it), the remembered player pid, and the three
// slots the open screen fills.
extern Object* inven_dude;
extern Pid inven_pid;
extern Object* i_lhand;
extern Object* i_rhand;
extern Object* i_worn;

Object* inven_worn(Object* critter);
Object* inven_left_hand(Object* critter);
Object* inven_right_hand(Object* critter);
// Moves a critter's bonus armour class, damage thresholds and resistances by
// the difference between two armours (null counts as none); a party member
// also trades the old armour's perk effect for the new one's.
void inven_apply_armor_change(Object* critter, Object* old_armor, Object* new_armor);
// Puts an item into a hand (0 left, 1 right) or armour onto the body; the
// critter's look follows the hand that shows (the player's interface hand,
// the right hand for others), animated when asked and the map runs. -1 (with
// a logged line) when the critter has no art for the weapon.
int inven_wield(Object* critter, Object* item, int hand, int animate);
int inven_wield_anim(Object* critter, Object* item, int hand);
// Takes the item out of a hand; the critter puts its weapon away when that
// hand shows. -1 when the animation cannot be registered.
int inven_unwield(Object* critter, int hand, int animate);
int inven_unwield_anim(Object* critter, int hand);
// The object itself when its id matches, else the first object with that id
// in its inventory, searching containers depth first; null when absent.
Object* inven_find_id(Object* obj, int id);
// Walks an inventory by item kind (-1 any): the cursor (start at -1; null
// for a walk of one step from the start) moves one on and then to the next
// entry of that kind, which is returned; null past the end.
Object* inven_find_type(Object* obj, int kind, int* cursor);
// The object of inventory entry index; null when index is negative or past
// the end.
Object* inven_index_ptr(Object* obj, int index);
// The inventory critter becomes the player, the remembered pid the player's.
void inven_reset_dude();
