// The event queue's save section on arbitrary bytes, against a small map: a
// critter and a lamp on tiles and a key inside a bag in the critter's pack.
// Loaded beside one already queued event, saved again, then cleared.
#include <cstdint>
#include <vector>

#include "platform/files/db.h"
#include "platform/memory/memory.h"
#include "script/scripts.h"
#include "support/object_world.h"
#include "world/object.h"
#include "world/queue.h"

namespace {

// Builds one small map on first use, then loads, saves, walks and clears the event queue against
// it for each input. An object's list node is unlinked before its tile and elevation change and
// inserted again afterwards, because the object lists are kept by tile. The map outlives the
// input, so the closing queue_clear keeps loaded events from piling up beside those of the next
// one.
void put_on_tile(Object* obj, int tile, int32_t id) {
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(obj, &prev);
    if (node == nullptr) return;
    obj_unlink_node(obj, node, prev);
    obj->tile = tile;
    obj->elevation = 0;
    obj->id = id;
    obj_insert_node(node);
}

struct Map {
    ObjectWorld world;
    Object* critter = nullptr;
    Map() {
        if (!world.ok()) return;
        Object* lamp = nullptr;
        Object* bag = nullptr;
        Object* key = nullptr;
        obj_create(&critter, art_fid_make(kArtMisc, 0, 0, 0, 0), -1);
        obj_create(&lamp, art_fid_make(kArtMisc, 0, 0, 0, 0), -1);
        obj_create(&bag, art_fid_make(kArtMisc, 0, 0, 0, 0), -1);
        obj_create(&key, art_fid_make(kArtMisc, 0, 0, 0, 0), -1);
        put_on_tile(critter, 1200, 1);
        put_on_tile(lamp, 1201, 2);
        for (Object* held : {bag, key}) {
            ObjectListNode* prev = nullptr;
            ObjectListNode* node = obj_find_node(held, &prev);
            // Only the list node is unlinked and freed. The object itself lives on and is held
            // through an inventory entry instead.
            obj_unlink_node(held, node, prev);
            mem_free(node);
        }
        // With its node gone from the lists, key 4 can be reached only through the inventory of
        // critter 1 and then that of bag 3.
        bag->id = 3;
        key->id = 4;
        // Owner and inventory describe the same link from both ends, so both are set for each held
        // object.
        bag->owner = critter;
        key->owner = bag;
        bag->inventory = Inventory{1, 1, static_cast<InventoryItem*>(internal_malloc(sizeof(InventoryItem)))};
        bag->inventory.items[0] = InventoryItem{key, 1};
        critter->inventory = Inventory{1, 1, static_cast<InventoryItem*>(internal_malloc(sizeof(InventoryItem)))};
        critter->inventory.items[0] = InventoryItem{bag, 1};
        queue_init();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Map map;
    if (!map.world.ok()) return 0;
    map.world.write("queue.in", std::vector<unsigned char>(data, data + size));
    // The clock is set again for each input before the event is queued, so a run does not depend
    // on the one before it.
    scr_time_set(1000);
    queue_add(40, map.critter, nullptr, EVENT_TYPE_POISON);
    File* in = db_open("queue.in", "rb");
    if (in == nullptr) return 0;
    queue_load(in);
    db_close(in);
    File* out = db_open("queue.out", "wb");
    if (out != nullptr) {
        queue_save(out);
        db_close(out);
    }
    // This starts the walk that queue_find_next continues, so it comes first and uses the same
    // critter and type.
    queue_find_first(map.critter, EVENT_TYPE_POISON);
    while (queue_find_next(map.critter, EVENT_TYPE_POISON) != nullptr) {
    }
    queue_clear();
    return 0;
}
