// Inventory operations used outside the inventory screens: the items held in
// the hands and worn.
#pragma once

struct Object;

Object* inven_worn(Object* critter);
Object* inven_left_hand(Object* critter);
Object* inven_right_hand(Object* critter);
