// Items: kinds and the prototype words they read, weight, size and price,
// inventory totals and hidden items.
#pragma once

#include <cstdint>

struct Object;

constexpr int32_t kItemHiddenFlag = 0x8000000;  // prototype extended flag
constexpr int32_t kPidNotAnItem = 383;

// ItemKind (item prototype word 8); 5 (misc) for no object and non-items.
int item_kind_of(Object* item);
int item_size(Object* item);
int item_weight_of(Object* item);
int item_cost(Object* item);
// Total weight of everything an owner carries.
int item_inven_weight(Object* owner);
// Removes and destroys every hidden item a critter carries.
void item_destroy_hidden(Object* critter);
