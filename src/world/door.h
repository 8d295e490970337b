// Doors, containers and locks. A door is scenery of scenery type 0, a
// container an item of item type 1; both show closed on frame 0 and open on
// any other. Locks: bit 0x02000000 of the lock word (an item's first
// kind-data word, a scenery object's door-state word) marks locked, bit
// 0x04000000 jammed.
#pragma once

#include <cstdint>

struct Object;

constexpr int32_t kLockLocked = 0x02000000;
constexpr int32_t kLockJammed = 0x04000000;
// Bit 0 of a door's state word: its opening is under way or done.
constexpr int32_t kDoorOpenMark = 0x1;

bool obj_is_open(Object* obj);
// Locked bit of an item's or scenery object's lock word; false otherwise.
bool obj_is_locked(Object* obj);
// Set or clear the locked bit; -1 for no object or another kind.
int obj_lock(Object* obj);
int obj_unlock(Object* obj);
// Set or clear the jammed bit of a container item or a door; -1 otherwise.
int obj_jam_lock(Object* obj);
int obj_unjam_lock(Object* obj);
// Clears the jam of every container and door of the map. 0.
int obj_unjam_all_locks();
