#include "rules/item.h"

#include <climits>

#include "rules/item_weapon.h"
#include "screens/inven.h"
#include "world/object.h"
#include "world/proto.h"

namespace {

constexpr Pid kHalfWeightArmour[] = {3, 232, 348, 349};

ItemProto* item_proto(Object* item) {
    if (item == nullptr || pid_kind(item->pid) != kProtoItem || item->pid == kPidNotAnItem) {
        return nullptr;
    }
    Proto* proto = nullptr;
    if (proto_ptr(item->pid, &proto) == -1 || proto == nullptr) return nullptr;
    return &proto->item;
}

int clamp_int(int64_t v) {
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

// The weight of the stacks of an inventory, in 64 bits.
int64_t stacks_weight(Object* owner) {
    int64_t total = 0;
    const Inventory& inventory = owner->inventory;
    for (int i = 0; i < inventory.length; i++) {
        const InventoryItem& stack = inventory.items[i];
        total += static_cast<int64_t>(item_weight_of(stack.item)) * stack.quantity;
    }
    return total;
}

// An ammunition prototype's pack size and weight; a pack below 1 counts as 1.
bool ammo_pack(Pid pid, int* pack, int* weight, int* cost) {
    Proto* proto = nullptr;
    if (pid == -1 || pid_kind(pid) != kProtoItem || proto_ptr(pid, &proto) == -1 ||
        proto == nullptr) {
        return false;
    }
    *pack = proto->item.data.ammo.quantity < 1 ? 1 : proto->item.data.ammo.quantity;
    *weight = proto->item.weight;
    *cost = proto->item.cost;
    return true;
}

}  // namespace

int item_kind_of(Object* item) {
    ItemProto* proto = item_proto(item);
    return proto != nullptr ? proto->type : kItemMisc;
}

int item_size(Object* item) {
    ItemProto* proto = item_proto(item);
    return proto != nullptr ? proto->size : 0;
}

int item_weight_of(Object* item) {
    ItemProto* proto = item_proto(item);
    if (proto == nullptr) return 0;
    if (proto->common.extended_flags & kItemHiddenFlag) return 0;
    int64_t weight = proto->weight;
    int type = proto->type;
    for (Pid pid : kHalfWeightArmour) {
        if (type == kItemArmor && item->pid == pid) weight /= 2;
    }
    if (type == kItemContainer) {
        weight += stacks_weight(item);
    } else if (type == kItemWeapon) {
        int cartridges = item->data.item.ammo_quantity;
        int pack, ammo_weight, ammo_cost;
        if (cartridges > 0 && ammo_pack(item->data.item.ammo_pid, &pack, &ammo_weight, &ammo_cost)) {
            int64_t packs = (static_cast<int64_t>(cartridges) - 1) / pack + 1;
            weight += packs * ammo_weight;
        }
    }
    return clamp_int(weight);
}

int item_cost(Object* item) {
    ItemProto* proto = item_proto(item);
    if (proto == nullptr) return 0;
    int64_t cost = proto->cost;
    switch (proto->type) {
    case kItemContainer: {
        const Inventory& inventory = item->inventory;
        for (int i = 0; i < inventory.length; i++) {
            cost += static_cast<int64_t>(item_cost(inventory.items[i].item)) *
                    inventory.items[i].quantity;
        }
        break;
    }
    case kItemWeapon: {
        int pack, ammo_weight, ammo_cost;
        int cartridges = item->data.item.ammo_quantity;
        if (cartridges > 0 && ammo_pack(item->data.item.ammo_pid, &pack, &ammo_weight, &ammo_cost)) {
            cost += static_cast<int64_t>(cartridges) * ammo_cost / pack;
        }
        break;
    }
    case kItemAmmo: {
        int pack = proto->data.ammo.quantity < 1 ? 1 : proto->data.ammo.quantity;
        cost = cost * item->data.item.ammo_quantity / pack;
        break;
    }
    default:
        break;
    }
    return clamp_int(cost);
}

int item_inven_weight(Object* owner) {
    if (owner == nullptr) return 0;
    int64_t total = stacks_weight(owner);
    if (pid_kind(owner->pid) == kProtoCritter) {
        Object* held[3] = {inven_right_hand(owner), inven_left_hand(owner), inven_worn(owner)};
        constexpr int32_t kMarks[3] = {OBJECT_IN_RIGHT_HAND, OBJECT_IN_LEFT_HAND, OBJECT_WORN};
        for (int i = 0; i < 3; i++) {
            if (held[i] != nullptr && (held[i]->flags & kMarks[i]) == 0) {
                total += item_weight_of(held[i]);
            }
        }
    }
    return clamp_int(total);
}

void item_destroy_hidden(Object* critter) {
    if (critter == nullptr) return;
    Inventory& inventory = critter->inventory;
    for (int i = inventory.length - 1; i >= 0; i--) {
        Object* item = inventory.items[i].item;
        ItemProto* proto = item_proto(item);
        if (proto == nullptr || (proto->common.extended_flags & kItemHiddenFlag) == 0) continue;
        for (int j = i; j < inventory.length - 1; j++) inventory.items[j] = inventory.items[j + 1];
        inventory.length--;
        item->owner = nullptr;
        item->flags &= ~(OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND | OBJECT_WORN);
        obj_destroy(item, nullptr);
    }
}
