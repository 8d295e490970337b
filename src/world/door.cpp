// Doors, containers and locks.
#include "world/door.h"

#include "world/object.h"
#include "world/proto.h"

namespace {

// The lock word of an item or scenery object; null for other kinds.
int32_t* lock_word(Object* obj) {
    if (obj == nullptr) return nullptr;
    switch (pid_kind(obj->pid)) {
        case kProtoItem:
            return &obj->data.item.updated_flags;
        case kProtoScenery:
            return &obj->data.door.open_flags;
        default:
            return nullptr;
    }
}

// True for a container item or a door.
bool is_door_or_container(Object* obj) {
    if (obj == nullptr) return false;
    const int kind = pid_kind(obj->pid);
    if (kind != kProtoItem && kind != kProtoScenery) return false;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) == -1) return false;
    if (kind == kProtoItem) return proto->item.type == kItemContainer;
    return proto->scenery.type == kSceneryDoor;
}

}  // namespace

bool obj_is_open(Object* obj) {
    return obj != nullptr && obj->frame != 0;
}

bool obj_is_locked(Object* obj) {
    const int32_t* word = lock_word(obj);
    return word != nullptr && (*word & kLockLocked) != 0;
}

int obj_lock(Object* obj) {
    int32_t* word = lock_word(obj);
    if (word == nullptr) return -1;
    *word |= kLockLocked;
    return 0;
}

int obj_unlock(Object* obj) {
    int32_t* word = lock_word(obj);
    if (word == nullptr) return -1;
    *word &= ~kLockLocked;
    return 0;
}

int obj_jam_lock(Object* obj) {
    if (!is_door_or_container(obj)) return -1;
    *lock_word(obj) |= kLockJammed;
    return 0;
}

int obj_unjam_lock(Object* obj) {
    if (!is_door_or_container(obj)) return -1;
    *lock_word(obj) &= ~kLockJammed;
    return 0;
}

int obj_unjam_all_locks() {
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) obj_unjam_lock(obj);
    return 0;
}
