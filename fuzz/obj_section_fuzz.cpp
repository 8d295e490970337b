// The objects section of a map file on arbitrary bytes, read into the tile
// lists of a small world (sample prototypes, art of our own). A section that
// reads is written back, and that copy must read and write again. (Bytes may
// differ between the copies: exit grids to no map move their art index on
// every read while it is below 33.)
// The map counts as saved (a never-saved map ends the program on an item
// without prototype); odd sizes read as version 19 (one ladder word).
#include <cstdint>
#include <cstdlib>

#include "support/object_file_world.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_io.h"

namespace {

// Every object but the player and its mask may go (a stored
// OBJECT_NO_REMOVE is kept by the reader).
void remove_all() {
    const auto release = [](ObjectListNode* node) {
        for (; node != nullptr; node = node->next) {
            Object* obj = node->obj;
            if (obj != obj_dude && obj != obj_dude_mask) obj->flags &= ~OBJECT_NO_REMOVE;
        }
    };
    for (int tile = 0; tile < kObjTileCount; ++tile) release(obj_tile_list(tile));
    release(obj_offgrid_list());
    obj_remove_all();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ObjectFileWorld world;
    if (!world.ok()) std::abort();
    ObjectFileWorld::put("in.bin", data, size);
    *map_header() = MapHeader{};
    map_header()->version = (size & 1) != 0 ? 19 : 20;
    map_header()->flags = kMapSavedState;

    if (ObjectFileWorld::run("in.bin", "rb", obj_load_map_objects) == 0) {
        obj_preload_art(0);
        if (ObjectFileWorld::run("once.bin", "wb", obj_save_map_objects) != 0) std::abort();
        remove_all();
        map_header()->version = 20;
        if (ObjectFileWorld::run("once.bin", "rb", obj_load_map_objects) != 0) std::abort();
        if (ObjectFileWorld::run("twice.bin", "wb", obj_save_map_objects) != 0) std::abort();
    }
    remove_all();
    *map_header() = MapHeader{};
    return 0;
}
