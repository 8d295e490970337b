#include "world/object_place.h"

#include "world/tile.h"

Object* obj_passed_critter = nullptr;

namespace {

// The player's remembered square.
struct DudeSquare {
    int column = -1;
    int row = -1;
    int elevation = -1;
    bool no_roof = false;
};
DudeSquare dude_square;

bool tile_valid(int tile) {
    return tile >= 0 && tile < kObjTileCount;
}

bool blocks_by_art(const Object* obj) {
    const int type = obj_art_type(obj);
    return type == kArtCritters || type == kArtScenery || type == kArtWalls;
}

// The first multi-hex blocker standing on one of the six neighbours.
Object* multihex_neighbour(Object* except, int tile, int elevation) {
    for (int direction = 0; direction < kRotationCount; ++direction) {
        const int neighbour = tile_step(tile, direction, 1);
        if (!tile_valid(neighbour)) continue;
        for (ObjectListNode* node = obj_tile_list(neighbour); node != nullptr; node = node->next) {
            Object* obj = node->obj;
            if (obj->elevation > elevation) break;
            if (obj->elevation != elevation) continue;
            if ((obj->flags & (OBJECT_HIDDEN | OBJECT_NO_BLOCK)) != 0 || obj == except) continue;
            if ((obj->flags & OBJECT_MULTIHEX) == 0) continue;
            if (blocks_by_art(obj)) return obj;
        }
    }
    return nullptr;
}

}  // namespace

void obj_forget_dude_square() {
    dude_square = DudeSquare{};
}

// ------------------------------------------------------------ changes

int obj_set_rotation(Object* obj, int rotation, Rect* rect) {
    if (obj == nullptr) return -1;
    if (rotation < 0 || rotation >= kRotationCount) return -1;
    obj->rotation = rotation;
    return 0;
}

int obj_flip_flat(Object* obj, Rect* rect) {
    if (obj == nullptr) return -1;
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(obj, &prev);
    if (node == nullptr) return -1;
    obj_unlink_node(obj, node, prev);
    obj->flags ^= OBJECT_FLAT;
    obj_insert_node(node);
    return 0;
}

int obj_set_light_params(Object* obj, int radius, int intensity, Rect* rect) {
    if (obj == nullptr) return -1;
    const bool had_light = obj->light_intensity > 0;
    if (intensity <= 0) {
        obj->light_radius = 0;
        obj->light_intensity = 0;
        obj->flags &= ~OBJECT_LIGHTING;
        return had_light ? 0 : -1;
    }
    obj->light_intensity = intensity;
    obj->light_radius = radius > 8 ? 8 : radius;
    obj->flags |= OBJECT_LIGHTING;
    return 0;
}

// ------------------------------------------------------------ queries

Object* obj_blocker_at_tile(Object* except, int tile, int elevation) {
    if (!tile_valid(tile)) return nullptr;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        Object* obj = node->obj;
        if (obj->elevation > elevation) break;
        if (obj->elevation != elevation) continue;
        if ((obj->flags & (OBJECT_HIDDEN | OBJECT_NO_BLOCK)) != 0 || obj == except) continue;
        if (blocks_by_art(obj)) return obj;
    }
    return multihex_neighbour(except, tile, elevation);
}

Object* obj_shoot_blocker_at_tile(Object* except, int tile, int elevation) {
    if (!tile_valid(tile)) return nullptr;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        Object* obj = node->obj;
        if (obj->elevation > elevation) break;
        if (obj->elevation != elevation || obj == except) continue;
        if (obj->flags & OBJECT_HIDDEN) continue;
        if ((obj->flags & OBJECT_NO_BLOCK) && (obj->flags & OBJECT_SHOOT_THRU)) continue;
        if (blocks_by_art(obj)) return obj;
    }
    return multihex_neighbour(except, tile, elevation);
}

Object* obj_blocker_passing_critter(Object* except, int tile, int elevation) {
    if (!tile_valid(tile)) return nullptr;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        Object* obj = node->obj;
        if (obj->elevation > elevation) break;
        if (obj->elevation != elevation) continue;
        if ((obj->flags & (OBJECT_HIDDEN | OBJECT_NO_BLOCK)) != 0 || obj == except) continue;
        if (!blocks_by_art(obj)) continue;
        if (obj_art_type(obj) == kArtCritters && obj_passed_critter == nullptr) {
            obj_passed_critter = obj;
            continue;
        }
        return obj;
    }
    for (int direction = 0; direction < kRotationCount; ++direction) {
        const int neighbour = tile_step(tile, direction, 1);
        if (!tile_valid(neighbour)) continue;
        for (ObjectListNode* node = obj_tile_list(neighbour); node != nullptr; node = node->next) {
            Object* obj = node->obj;
            if (obj->elevation > elevation) break;
            if (obj->elevation != elevation) continue;
            if ((obj->flags & (OBJECT_HIDDEN | OBJECT_NO_BLOCK)) != 0 || obj == except) continue;
            if ((obj->flags & OBJECT_MULTIHEX) == 0 || !blocks_by_art(obj)) continue;
            if (obj_art_type(obj) == kArtCritters && obj_passed_critter == nullptr) {
                obj_passed_critter = obj;
                continue;
            }
            return obj;
        }
    }
    return nullptr;
}

Object* obj_sight_blocker_at_tile(Object* except, int tile, int elevation) {
    if (!tile_valid(tile)) return nullptr;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        Object* obj = node->obj;
        if (obj->elevation > elevation) break;
        if (obj->elevation != elevation || obj == except) continue;
        if (obj->flags & (OBJECT_HIDDEN | OBJECT_LIGHT_THRU)) continue;
        const int type = obj_art_type(obj);
        if (type == kArtScenery || type == kArtWalls) return obj;
    }
    return nullptr;
}

int obj_tile_has_scroll_blocker(int tile, int elevation) {
    if (tile <= 0 || tile >= kObjTileCount) return -1;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        const Object* obj = node->obj;
        if (obj->elevation == elevation && obj->pid == kPidScrollBlocker) return 0;
    }
    return -1;
}

int obj_hex_distance(const Object* a, const Object* b) {
    if (a == nullptr || b == nullptr) return 0;
    return obj_hex_distance_tiles(a, a->tile, b, b->tile);
}

int obj_hex_distance_tiles(const Object* a, int tile_a, const Object* b, int tile_b) {
    if (a == nullptr || b == nullptr) return 0;
    int distance = tile_hex_distance(tile_a, tile_b);
    if (a->flags & OBJECT_MULTIHEX) --distance;
    if (b->flags & OBJECT_MULTIHEX) --distance;
    return distance < 0 ? 0 : distance;
}

Object* obj_outermost_owner(Object* obj) {
    if (obj == nullptr) return nullptr;
    Object* owner = obj->owner;
    if (owner == nullptr) return nullptr;
    while (owner->owner != nullptr) owner = owner->owner;
    return owner;
}

bool obj_scenery_data_flag(Object* obj) {
    if (obj == nullptr || pid_kind(obj->pid) != kProtoScenery) return false;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) == -1) return false;
    return (proto->scenery.data.words[0] & 0x4) != 0;
}
