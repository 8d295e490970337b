#include "rules/item_weapon.h"

#include "rules/item.h"
#include "world/object.h"
#include "world/proto.h"

int item_w_anim_code(Object* weapon) {
    if (item_kind_of(weapon) != kItemWeapon) return 0;
    Proto* proto = nullptr;
    if (proto_ptr(weapon->pid, &proto) == -1 || proto == nullptr) return 0;
    return proto->item.data.weapon.animation_code;
}
