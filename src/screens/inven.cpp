#include "screens/inven.h"

#include <climits>

#include "rules/item_weapon.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/stat.h"

Object* inven_dude = nullptr;
Pid inven_pid = -1;
Object* i_lhand = nullptr;
Object* i_rhand = nullptr;
Object* i_worn = nullptr;

namespace {

Object* first_marked(Object* critter, int32_t flag) {
    if (critter == nullptr) return nullptr;
    const Inventory& inventory = critter->inventory;
    for (int i = 0; i < inventory.length; ++i) {
        Object* item = inventory.items[i].item;
        if (item != nullptr && (item->flags & flag) != 0) return item;
    }
    return nullptr;
}

Object* slot_or_marked(Object* critter, Object* slot, int32_t flag) {
    if (critter != nullptr && critter == inven_dude && slot != nullptr) return slot;
    return first_marked(critter, flag);
}

}  // namespace

Object* inven_worn(Object* critter) {
    return slot_or_marked(critter, i_worn, OBJECT_WORN);
}

Object* inven_left_hand(Object* critter) {
    return slot_or_marked(critter, i_lhand, OBJECT_IN_LEFT_HAND);
}

Object* inven_right_hand(Object* critter) {
    return slot_or_marked(critter, i_rhand, OBJECT_IN_RIGHT_HAND);
}

void inven_apply_armor_change(Object* critter, Object* old_armor, Object* new_armor) {
    if (critter == nullptr) return;
    auto move = [&](int stat, int64_t change) {
        if (change == 0) return;
        int64_t value = static_cast<int64_t>(stat_bonus_value(critter, stat)) + change;
        value = value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : value);
        stat_bonus_assign(critter, stat, static_cast<int>(value));
    };
    move(STAT_ARMOR_CLASS,
         static_cast<int64_t>(item_armor_class(new_armor)) - item_armor_class(old_armor));
    for (int type = 0; type < 7; type++) {
        move(STAT_DAMAGE_RESISTANCE + type,
             static_cast<int64_t>(item_armor_dr(new_armor, type)) - item_armor_dr(old_armor, type));
        move(STAT_DAMAGE_THRESHOLD + type,
             static_cast<int64_t>(item_armor_dt(new_armor, type)) - item_armor_dt(old_armor, type));
    }
    if (partyMemberIsMember(critter)) {
        if (old_armor != nullptr) {
            const int perk = item_armor_perk(old_armor);
            if (perk >= 0 && perk < kPerkCount) perk_remove_effect(critter, perk);
        }
        if (new_armor != nullptr) {
            const int perk = item_armor_perk(new_armor);
            if (perk >= 0 && perk < kPerkCount) perk_add_effect(critter, perk);
        }
    }
}

Object* inven_find_id(Object* obj, int id) {
    if (obj == nullptr) return nullptr;
    if (obj->id == id) return obj;
    const Inventory& inventory = obj->inventory;
    for (int i = 0; i < inventory.length; ++i) {
        Object* item = inventory.items[i].item;
        if (item == nullptr) continue;
        if (item->id == id) return item;
        if (Object* found = inven_find_id(item, id)) return found;
    }
    return nullptr;
}

Object* inven_index_ptr(Object* obj, int index) {
    if (obj == nullptr || index < 0 || index >= obj->inventory.length) return nullptr;
    return obj->inventory.items[index].item;
}

void inven_reset_dude() {
    inven_dude = obj_dude;
    inven_pid = obj_dude != nullptr ? obj_dude->pid : -1;
}
