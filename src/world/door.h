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

// Open or close by script: a closed one is opened, an open one closed. 0
// (also when it already was as asked), or -1 as obj_toggle_open.
int obj_open(Object* obj);
int obj_close(Object* obj);
// Starts opening a closed door or container, or closing an open one; the
// jam is cleared first. -1 for no object, an unknown prototype, anything
// but a container or a door, or a locked one; else 0.
int obj_toggle_open(Object* obj);
// A critter uses a door (walkers bumping into a closed one too): a locked
// door plays its locked sound and goes on; the door's use_p_proc runs (an
// override ends with 0); an open door is closed unless something stands in
// its doorway (proto message 597, -1); a door still opening refuses (-1);
// a closed one is opened. 0, or -1 (also when its script cannot be had).
int obj_use_door(Object* user, Object* door);
// A critter uses a container (a step procedure: the parameter is the user):
// a locked one plays its locked sound (and the player reads proto message
// 487); its use_p_proc runs (an override gives -1); it opens or closes and
// the player reads 485 or 486. 0, or -1 when it is no container, locked,
// overridden or its script cannot be had.
int obj_use_container(void* user, Object* container);

// Step procedures of the door sequences; parameter and object are the door.
// The open mark follows the request; when the animation ends (or is cut
// short) the door is put on its last frame and made passable, or on frame 0
// and made blocking, by the mark. 0 (obj_door_anim_done: -1 when its art
// cannot be had).
int obj_set_open_mark(void* parameter, Object* object);
int obj_clear_open_mark(void* parameter, Object* object);
int obj_door_anim_done(void* parameter, Object* object);
