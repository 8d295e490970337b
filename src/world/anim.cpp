#include "world/anim.h"

#include "rules/critter.h"
#include "world/door.h"
#include "world/object.h"
#include "world/proto.h"

namespace {

constexpr int kKillTypeNoDoors = 15;
// Bit of a door prototype's first door-data word: the player may open it on
// the way.
constexpr int32_t kDoorPlayerMayPass = 0x4;

}  // namespace

bool anim_can_open_door(Object* critter, Object* blocker) {
    if (critter == nullptr || blocker == nullptr) return false;
    if (obj_art_type(critter) != kArtCritters || obj_art_type(blocker) != kArtScenery) return false;
    Proto* proto = nullptr;
    if (proto_ptr(blocker->pid, &proto) == -1 || proto == nullptr) return false;
    if (proto->scenery.type != kSceneryDoor) return false;
    const int32_t door_word = proto->scenery.data.door.open_flags;
    if (obj_is_locked(blocker)) return false;
    const int body = critter_body_type(critter);
    if (body != 0 && body != 2) return false;
    if (critter_kill_kind(critter) == kKillTypeNoDoors) return false;
    if (critter == obj_dude && (door_word & kDoorPlayerMayPass) == 0) return false;
    return true;
}
