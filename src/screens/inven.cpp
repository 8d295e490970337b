#include "screens/inven.h"

#include "world/object.h"

namespace {

Object* first_marked(Object* critter, int32_t mark) {
    if (critter == nullptr) return nullptr;
    const Inventory& inventory = critter->inventory;
    for (int i = 0; i < inventory.length; i++) {
        Object* item = inventory.items[i].item;
        if (item != nullptr && (item->flags & mark) != 0) return item;
    }
    return nullptr;
}

}  // namespace

Object* inven_worn(Object* critter) { return first_marked(critter, OBJECT_WORN); }

Object* inven_left_hand(Object* critter) { return first_marked(critter, OBJECT_IN_LEFT_HAND); }

Object* inven_right_hand(Object* critter) { return first_marked(critter, OBJECT_IN_RIGHT_HAND); }
