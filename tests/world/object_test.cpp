// Objects: creation from prototypes, the tile lists and their order, the
// iterators, duplication, destruction and the start, reset and exit of the
// object system.
#include "world/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "rules/item.h"
#include "script/scripts.h"
#include "support/script_runner.h"
#include "world/map.h"
#include "support/object_world.h"
#include "support/view_world.h"
#include "world/light.h"
#include "world/object_draw.h"
#include "world/tile.h"
#include "world/object_place.h"
#include "platform/memory/memory.h"
#include "world/proto.h"
#include "writers/proto_writer.h"

namespace {

// Moves an object from wherever it is listed to a tile's list (list order
// only: no light, no rectangles).
void list_on_tile(Object* obj, int tile, int elevation) {
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(obj, &prev);
    ASSERT_NE(node, nullptr);
    obj_unlink_node(obj, node, prev);
    obj->tile = tile;
    obj->elevation = elevation;
    obj_insert_node(node);
}

Object* make(Fid fid = art_fid_make(kArtMisc, 0, 0, 0, 0), Pid pid = -1) {
    Object* obj = nullptr;
    EXPECT_EQ(obj_create(&obj, fid, pid), 0);
    return obj;
}

std::vector<Object*> tile_order(int tile) {
    std::vector<Object*> order;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        order.push_back(node->obj);
    }
    return order;
}

class ObjectTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(world_.ok()); }
    ObjectWorld world_;
};

TEST_F(ObjectTest, DefaultsAndPlayer) {
    Object* obj = nullptr;
    ASSERT_EQ(obj_new_defaults(&obj), 0);
    EXPECT_EQ(obj->id, -1);
    EXPECT_EQ(obj->tile, -1);
    EXPECT_EQ(obj->cid, -1);
    EXPECT_EQ(obj->pid, -1);
    EXPECT_EQ(obj->sid, -1);
    EXPECT_EQ(obj->script_index, -1);
    EXPECT_EQ(obj->owner, nullptr);
    EXPECT_EQ(obj->flags, 0);
    EXPECT_EQ(obj->inventory.length, 0);
    obj_free(obj);

    ASSERT_NE(obj_dude, nullptr);
    ASSERT_NE(obj_dude_mask, nullptr);
    const int32_t kept = OBJECT_NO_REMOVE | OBJECT_NO_SAVE | OBJECT_HIDDEN | OBJECT_LIGHT_THRU;
    EXPECT_EQ(obj_dude->flags & kept, kept);
    EXPECT_EQ(obj_dude_mask->flags & kept, kept);
    EXPECT_EQ(obj_dude->pid, kPidPlayer);
    EXPECT_EQ(obj_dude->light_radius, 4);
    EXPECT_EQ(obj_dude->light_intensity, 0x10000);
    EXPECT_EQ(obj_art_type(obj_dude), kArtCritters);
    EXPECT_EQ(obj_dude_mask->fid, art_fid_make(kArtInterface, 2, 0, 0, 0));
    EXPECT_EQ(obj_dude_mask->pid, -1);
}

// List order: ascending elevation; flat before upright within an elevation;
// insertion order within each group.
TEST_F(ObjectTest, InsertionOrder) {
    struct Insert {
        const char* name;
        int elevation;
        bool flat;
    };
    struct Case {
        std::vector<Insert> inserts;
        std::vector<const char*> expected;
    };
    const std::vector<Case> cases = {
        {{{"a", 0, false}, {"b", 0, false}}, {"a", "b"}},
        {{{"up", 0, false}, {"flat", 0, true}}, {"flat", "up"}},
        {{{"f1", 0, true}, {"u1", 0, false}, {"f2", 0, true}, {"u2", 0, false}},
         {"f1", "f2", "u1", "u2"}},
        {{{"e2", 2, false}, {"e0", 0, false}, {"e1", 1, false}}, {"e0", "e1", "e2"}},
        {{{"e1", 1, false}, {"e0up", 0, false}, {"e1flat", 1, true}, {"e0flat", 0, true}},
         {"e0flat", "e0up", "e1flat", "e1"}},
    };
    int tile = 1000;
    for (const Case& c : cases) {
        std::vector<std::pair<Object*, const char*>> made;
        for (const Insert& insert : c.inserts) {
            Object* obj = make();
            if (insert.flat) obj->flags |= OBJECT_FLAT;
            list_on_tile(obj, tile, insert.elevation);
            made.emplace_back(obj, insert.name);
        }
        std::vector<const char*> names;
        for (Object* obj : tile_order(tile)) {
            for (auto& [o, name] : made) {
                if (o == obj) names.push_back(name);
            }
        }
        std::vector<std::string> got(names.begin(), names.end());
        std::vector<std::string> want(c.expected.begin(), c.expected.end());
        EXPECT_EQ(got, want) << "tile " << tile;
        ++tile;
    }

    // Flipping re-inserts: an upright object turned flat goes last of the flat ones.
    Object* flat = make();
    flat->flags |= OBJECT_FLAT;
    list_on_tile(flat, 2000, 0);
    Object* up1 = make();
    list_on_tile(up1, 2000, 0);
    Object* up2 = make();
    list_on_tile(up2, 2000, 0);
    ASSERT_EQ(obj_flip_flat(up2, nullptr), 0);
    EXPECT_EQ(tile_order(2000), (std::vector<Object*>{flat, up2, up1}));
    ASSERT_EQ(obj_flip_flat(flat, nullptr), 0);
    EXPECT_EQ(tile_order(2000), (std::vector<Object*>{up2, up1, flat}));
}

TEST_F(ObjectTest, OffGridInsertionGoesToTheHead) {
    Object* a = make();
    Object* b = make();
    EXPECT_EQ(obj_offgrid_list()->obj, b);
    EXPECT_EQ(obj_offgrid_list()->next->obj, a);
}

TEST_F(ObjectTest, IterationReturnsEveryObjectOnce) {
    // Two objects on the first non-empty tile, others further on, on two elevations.
    std::vector<Object*> made;
    const int tiles[] = {5, 5, 6, 39999, 7};
    const int elevations[] = {0, 1, 0, 2, 1};
    for (int i = 0; i < 5; ++i) {
        made.push_back(make());
        list_on_tile(made.back(), tiles[i], elevations[i]);
    }
    std::vector<Object*> all;
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        all.push_back(obj);
    }
    EXPECT_EQ(all, (std::vector<Object*>{made[0], made[1], made[2], made[4], made[3]}));

    std::vector<Object*> elevation1;
    for (Object* obj = obj_iter_elev_first(1); obj != nullptr; obj = obj_iter_elev_next()) {
        elevation1.push_back(obj);
    }
    EXPECT_EQ(elevation1, (std::vector<Object*>{made[1], made[4]}));

    EXPECT_EQ(obj_iter_tile_first(1, 5), made[1]);
    EXPECT_EQ(obj_iter_tile_next(), nullptr);
    EXPECT_EQ(obj_iter_tile_first(0, 5), made[0]);
    EXPECT_EQ(obj_iter_tile_next(), nullptr);

    // A new iteration abandons the old one.
    EXPECT_EQ(obj_iter_all_first(), made[0]);
    EXPECT_EQ(obj_iter_tile_first(0, 6), made[2]);
    EXPECT_EQ(obj_iter_all_next(), nullptr);

    // Tiles outside the grid find nothing.
    EXPECT_EQ(obj_iter_tile_first(0, -1), nullptr);
    EXPECT_EQ(obj_iter_tile_first(0, 40000), nullptr);
    EXPECT_EQ(obj_iter_tile_next(), nullptr);

    // obj_find_by_id shares the state and finds by id.
    made[3]->id = 4242;
    EXPECT_EQ(obj_find_by_id(4242), made[3]);
    EXPECT_EQ(obj_find_by_id(99999), nullptr);
}

// A walk carries on when the object it stands on moves or goes: it goes on
// with the object that followed it, so the objects still ahead are all met,
// and the moved one is not met again where it landed.
TEST_F(ObjectTest, IterationCarriesOnWhenTheCurrentObjectMoves) {
    struct Case {
        const char* what;
        int at;  // the object the change is made at: a 0, b 1, c 2, d 3
        int moved_tile;
        bool follower_moved_too;  // the object after it moves to tile 6
        bool destroyed;
        std::vector<int> met;
    };
    const Case cases[] = {
        {"moved to an earlier tile, the last of its tile", 1, 5, false, false, {0, 1, 2, 3}},
        {"moved back with the one after it", 0, 5, true, false, {0, 2, 3}},
        {"moved within its own tile's list", 0, 10, false, false, {0, 1, 2, 3}},
        {"moved ahead of the walk", 0, 13, false, false, {0, 1, 2, 3}},
        {"destroyed", 2, -1, false, true, {0, 1, 2, 3}},
    };
    for (const bool one_elevation : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // a and b on tile 10, c on 12, d on 14; elevation 0.
            Object* made[4];
            const int tiles[] = {10, 10, 12, 14};
            for (int i = 0; i < 4; ++i) {
                made[i] = make();
                ASSERT_EQ(obj_move_to_tile(made[i], tiles[i], 0, nullptr), 0);
            }
            std::vector<int> met;
            for (Object* obj = one_elevation ? obj_iter_elev_first(0) : obj_iter_all_first();
                 obj != nullptr; obj = one_elevation ? obj_iter_elev_next() : obj_iter_all_next()) {
                const int index = static_cast<int>(std::find(made, made + 4, obj) - made);
                if (index == 4) continue;  // the player
                met.push_back(index);
                if (index != c.at) continue;
                if (c.destroyed) {
                    ASSERT_EQ(obj_destroy(obj, nullptr), 0);
                    made[index] = nullptr;
                    continue;
                }
                ASSERT_EQ(obj_move_to_tile(obj, c.moved_tile, 0, nullptr), 0);
                if (c.follower_moved_too) {
                    ASSERT_EQ(obj_move_to_tile(made[index + 1], 6, 0, nullptr), 0);
                }
            }
            EXPECT_EQ(met, c.met) << (one_elevation ? "elevation walk" : "walk over all");
            for (Object* obj : made) {
                if (obj != nullptr) obj_destroy(obj, nullptr);
            }
        }
    }
}

TEST_F(ObjectTest, IterationSkipsSwitchedOffArtTypes) {
    Object* scenery1 = make(art_fid_make(kArtScenery, 0, 0, 0, 0));
    Object* scenery2 = make(art_fid_make(kArtScenery, 0, 0, 0, 0));
    Object* item = make(art_fid_make(kArtItems, 0, 0, 0, 0));
    Object* wall = make(art_fid_make(kArtWalls, 1, 0, 0, 0));
    list_on_tile(scenery1, 10, 0);
    list_on_tile(scenery2, 10, 0);
    list_on_tile(item, 11, 0);
    list_on_tile(wall, 11, 0);
    item->id = 77;

    art_set_type_shown(kArtScenery, false);
    std::vector<Object*> all;
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        all.push_back(obj);
    }
    EXPECT_EQ(all, (std::vector<Object*>{item, wall}));
    EXPECT_EQ(obj_iter_tile_first(0, 10), nullptr);

    art_set_type_shown(kArtItems, false);
    EXPECT_EQ(obj_find_by_id(77), nullptr);
    EXPECT_EQ(obj_iter_tile_first(0, 11), wall);

    // Hidden objects are not skipped.
    art_set_type_shown(kArtItems, true);
    item->flags |= OBJECT_HIDDEN;
    EXPECT_EQ(obj_iter_tile_first(0, 11), item);
}

TEST_F(ObjectTest, GatherOfType) {
    Object* a = make(art_fid_make(kArtScenery, 0, 0, 0, 0));
    Object* b = make(art_fid_make(kArtScenery, 0, 0, 0, 0));
    Object* hidden = make(art_fid_make(kArtScenery, 0, 0, 0, 0));
    Object* other_elevation = make(art_fid_make(kArtScenery, 0, 0, 0, 0));
    list_on_tile(a, 300, 0);
    list_on_tile(b, 20, 0);
    list_on_tile(hidden, 20, 0);
    hidden->flags |= OBJECT_HIDDEN;
    list_on_tile(other_elevation, 20, 1);

    Object** found = nullptr;
    ASSERT_EQ(obj_gather_of_type(-1, 0, kArtScenery, &found), 2);
    EXPECT_EQ(found[0], b);
    EXPECT_EQ(found[1], a);
    obj_free_gathered(found);

    found = nullptr;
    ASSERT_EQ(obj_gather_of_type(300, 0, kArtScenery, &found), 1);
    EXPECT_EQ(found[0], a);
    obj_free_gathered(found);

    Object** untouched = reinterpret_cast<Object**>(&found);
    found = untouched;
    EXPECT_EQ(obj_gather_of_type(-1, 2, kArtScenery, &found), 0);
    EXPECT_EQ(found, untouched);
    EXPECT_EQ(obj_gather_of_type(40000, 0, kArtScenery, &found), 0);
    EXPECT_EQ(obj_gather_of_type(-2, 0, kArtScenery, &found), 0);
    EXPECT_EQ(obj_gather_of_type(-1, 0, kArtScenery, nullptr), -1);
    obj_free_gathered(nullptr);
}

TEST_F(ObjectTest, CreateWithoutPrototypeData) {
    Object* none = nullptr;
    ASSERT_EQ(obj_create(&none, art_fid_make(kArtMisc, 0, 0, 0, 0), -1), 0);
    Object* tile = nullptr;
    ASSERT_EQ(obj_create(&tile, art_fid_make(kArtTiles, 2, 0, 0, 0), kSampleTilePid), 0);
    for (Object* obj : {none, tile}) {
        EXPECT_EQ(obj->light_intensity, 0);
        EXPECT_EQ(obj->flags, 0);
        EXPECT_EQ(obj->sid, -1);
        EXPECT_EQ(obj->inventory.items, nullptr);
    }
    // A missing prototype still gives an object.
    Object* missing = nullptr;
    ASSERT_EQ(obj_create(&missing, 0, pid_make(kProtoItem, 500)), 0);
    EXPECT_EQ(missing->pid, pid_make(kProtoItem, 500));

    Object* from_pid = nullptr;
    EXPECT_EQ(obj_create_from_pid(&from_pid, pid_make(kProtoItem, 500)), -1);
    EXPECT_EQ(from_pid, nullptr);
    ASSERT_EQ(obj_create_from_pid(&from_pid, kSampleWallPid), 0);
    EXPECT_EQ(from_pid->fid, art_fid_make(kArtWalls, 1, 0, 0, 0));
}

// Prototype flags become object flags; of the translucency kinds only the
// first in the order none, wall, glass, steam, energy, red is taken.
TEST_F(ObjectTest, PrototypeFlagsBecomeObjectFlags) {
    struct Case {
        int32_t proto_flags;
        int32_t object_flags;
    };
    const Case cases[] = {
        {0, 0},
        {kProtoFlat, OBJECT_FLAT},
        {kProtoNoBlock, OBJECT_NO_BLOCK},
        {kProtoMultihex, OBJECT_MULTIHEX},
        {kProtoNoHighlight, OBJECT_NO_HIGHLIGHT},
        {kProtoLightThru, OBJECT_LIGHT_THRU},
        {kProtoShootThru, OBJECT_SHOOT_THRU},
        {kProtoMaskEnd, OBJECT_MASK_END},
        {kProtoTransRed, OBJECT_TRANS_RED},
        {kProtoTransNone | kProtoTransRed, OBJECT_TRANS_NONE},
        {kProtoTransEnergy | kProtoTransRed, OBJECT_TRANS_ENERGY},
        {kProtoTransGlass | kProtoTransSteam | kProtoTransWall, OBJECT_TRANS_WALL},
        {kProtoTransSteam | kProtoTransEnergy, OBJECT_TRANS_STEAM},
        // Bits with no object meaning are not copied.
        {0x1 | 0x4 | 0x20 | 0x400, 0},
    };
    int line = 1;
    for (const Case& c : cases) {
        Proto proto = proto_make_wall(line, 0);
        proto.wall.common.flags = c.proto_flags;
        world_.write("proto\\walls\\" + proto_sample_file_name(line), proto_file_bytes(proto));
        Object* obj = nullptr;
        ASSERT_EQ(obj_create(&obj, proto.common.fid, proto.pid), 0);
        EXPECT_EQ(obj->flags, c.object_flags) << std::hex << c.proto_flags;
        ++line;
        if (line > 4) {
            proto_remove_all();
            line = 1;
        }
    }
}

TEST_F(ObjectTest, KindDataFromThePrototype) {
    struct Case {
        Pid pid;
        std::vector<int32_t> words;  // words 15, 16, ... of the object
    };
    // Sample records put 100 * line + i into item word 9 + i, 1000 + line into
    // scenery word 9 and 2000 + line into word 10 (the door's word is its
    // state: 0x4, the player may open it).
    const Case cases[] = {
        {kSampleArmorPid, {0, 0}},
        {kSampleContainerPid, {0, 0}},
        {kSampleWeaponPid, {12, kSampleAmmoPid}},
        {kSampleAmmoPid, {24, 0}},
        {kSampleMiscItemPid, {5, 0}},
        {kSampleKeyPid, {77, 0}},
        {kSampleDoorPid, {0x4, 0}},
        {kSampleStairsPid, {2002, 1002}},
        {kSampleElevatorPid, {1005, 2005}},
        {kSampleLadderUpPid, {1003, 0}},
        {kSampleLadderDownPid, {1004, 0}},
        {kSampleLampPid, {0, 0}},
        {pid_make(kProtoMisc, 16), {-1, -1, 0, 0}},
        {pid_make(kProtoMisc, 12), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Object* obj = nullptr;
        ASSERT_EQ(obj_create_from_pid(&obj, c.pid), 0) << std::hex << c.pid;
        int32_t words[5];
        std::memcpy(words, &obj->data, sizeof(words));
        EXPECT_EQ(words[0], 0);
        for (size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(words[1 + i], c.words[i]) << std::hex << c.pid << " word " << 15 + i;
        }
    }

    Object* critter = nullptr;
    ASSERT_EQ(obj_create_from_pid(&critter, kSampleCritterPid), 0);
    EXPECT_EQ(critter->data.critter.ai_packet, 3);
    EXPECT_EQ(critter->data.critter.team, 5);
    EXPECT_EQ(critter->data.critter.who_hit_me, nullptr);
    EXPECT_GT(critter->data.critter.hp, 0);
    EXPECT_GT(critter->data.critter.ap, 0);
    EXPECT_EQ(critter->flags, OBJECT_LIGHT_THRU);

    Object* lamp = nullptr;
    ASSERT_EQ(obj_create_from_pid(&lamp, kSampleLampPid), 0);
    EXPECT_EQ(lamp->light_radius, 4);
    EXPECT_EQ(lamp->light_intensity, 0x10000);
    EXPECT_NE(lamp->flags & OBJECT_LIGHTING, 0);

    Object* unknown = nullptr;
    ASSERT_EQ(obj_new_defaults(&unknown), 0);
    EXPECT_EQ(obj_init_kind_data(unknown), -1);
    EXPECT_EQ(obj_init_kind_data(nullptr), -1);
    obj_free(unknown);
}

TEST_F(ObjectTest, DestroyRefusesKeptObjectsAndFreesInventories) {
    Object* kept = make();
    kept->flags |= OBJECT_NO_REMOVE;
    EXPECT_EQ(obj_destroy(kept, nullptr), -1);
    EXPECT_EQ(obj_offgrid_list()->obj, kept);
    EXPECT_EQ(obj_destroy(nullptr, nullptr), -1);

    // A listed box holding a bag holding a kept coin: everything goes.
    Object* box = make();
    list_on_tile(box, 500, 0);
    Object* bag = nullptr;
    Object* coin = nullptr;
    ASSERT_EQ(obj_new_defaults(&bag), 0);
    ASSERT_EQ(obj_new_defaults(&coin), 0);
    coin->flags |= OBJECT_NO_REMOVE;
    bag->owner = box;
    coin->owner = bag;
    bag->inventory = Inventory{1, 1, static_cast<InventoryItem*>(internal_malloc(sizeof(InventoryItem)))};
    bag->inventory.items[0] = InventoryItem{coin, 3};
    box->inventory = Inventory{1, 2, static_cast<InventoryItem*>(internal_malloc(2 * sizeof(InventoryItem)))};
    box->inventory.items[0] = InventoryItem{bag, 1};
    EXPECT_EQ(obj_destroy(box, nullptr), 0);
    EXPECT_EQ(obj_tile_list(500), nullptr);

    // A held object is destroyed without touching any list.
    Object* held = nullptr;
    ASSERT_EQ(obj_new_defaults(&held), 0);
    held->owner = kept;
    EXPECT_EQ(obj_destroy(held, nullptr), 0);
    EXPECT_EQ(obj_offgrid_list()->obj, kept);
    kept->flags &= ~OBJECT_NO_REMOVE;
}

TEST_F(ObjectTest, DuplicateAListedObject) {
    Object* source = make(art_fid_make(kArtScenery, 0, 0, 0, 0), kSampleDoorPid);
    list_on_tile(source, 800, 1);
    source->rotation = 3;
    source->flags |= OBJECT_QUEUED;
    source->id = 11;

    Object* copy = nullptr;
    ASSERT_EQ(obj_duplicate(&copy, source), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->tile, 800);
    EXPECT_EQ(copy->elevation, 1);
    EXPECT_EQ(copy->rotation, 3);
    EXPECT_EQ(copy->pid, kSampleDoorPid);
    EXPECT_EQ(copy->flags & OBJECT_QUEUED, 0);
    EXPECT_NE(source->flags & OBJECT_QUEUED, 0);
    // Every new or copied object takes an id of its own.
    EXPECT_NE(copy->id, -1);
    EXPECT_NE(copy->id, source->id);
    EXPECT_NE(make()->id, copy->id);
    EXPECT_EQ(tile_order(800), (std::vector<Object*>{source, copy}));

    // A bad rotation fails and leaves no copy behind.
    source->rotation = 6;
    Object* failed = reinterpret_cast<Object*>(&copy);
    EXPECT_EQ(obj_duplicate(&failed, source), -1);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(tile_order(800), (std::vector<Object*>{source, copy}));
}

// A container holding a bag holding keys is copied whole: new objects at
// every level, the quantities kept, each copy held by the copy above it.
TEST_F(ObjectTest, DuplicateCopiesTheInventory) {
    const Fid item_fid = art_fid_make(kArtItems, 0, 0, 0, 0);
    const auto held = [&](Pid pid) {
        Object* obj = make(item_fid, pid);
        EXPECT_EQ(obj_take_off_map(obj, nullptr), 0);
        return obj;
    };
    Object* chest = make(item_fid, kSampleContainerPid);
    Object* bag = held(kSampleContainerPid);
    Object* key = held(kSampleKeyPid);
    ASSERT_EQ(item_add(bag, key, 3), 0);
    ASSERT_EQ(item_add(chest, bag, 1), 0);

    // A bad rotation fails before the inventory is copied: no copy is left
    // behind, sharing the chest's inventory or listed anywhere.
    const auto offgrid_count = [] {
        int n = 0;
        for (ObjectListNode* node = obj_offgrid_list(); node != nullptr; node = node->next) ++n;
        return n;
    };
    const int offgrid_before = offgrid_count();
    chest->rotation = 6;
    Object* failed = chest;
    EXPECT_EQ(obj_duplicate(&failed, chest), -1);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(offgrid_count(), offgrid_before);
    EXPECT_EQ(chest->inventory.items[0].item, bag);
    chest->rotation = 0;

    Object* copy = nullptr;
    ASSERT_EQ(obj_duplicate(&copy, chest), 0);
    // Only the copy of the listed chest is listed; the held copies are not.
    EXPECT_EQ(offgrid_count(), offgrid_before + 1);
    ASSERT_EQ(copy->inventory.length, 1);
    ASSERT_NE(copy->inventory.items, chest->inventory.items);
    Object* bag_copy = copy->inventory.items[0].item;
    EXPECT_NE(bag_copy, bag);
    EXPECT_EQ(bag_copy->owner, copy);
    EXPECT_EQ(bag_copy->tile, -1);
    EXPECT_EQ(copy->inventory.items[0].quantity, 1);
    ASSERT_EQ(bag_copy->inventory.length, 1);
    Object* key_copy = bag_copy->inventory.items[0].item;
    EXPECT_NE(key_copy, key);
    EXPECT_NE(key_copy->id, key->id);
    EXPECT_EQ(key_copy->pid, kSampleKeyPid);
    EXPECT_EQ(key_copy->owner, bag_copy);
    EXPECT_EQ(bag_copy->inventory.items[0].quantity, 3);
    // The source keeps its own.
    EXPECT_EQ(chest->inventory.items[0].item, bag);
    EXPECT_EQ(bag->inventory.items[0].item, key);
    EXPECT_EQ(obj_destroy(copy, nullptr), 0);
    EXPECT_EQ(key->owner, bag);
}

TEST_F(ObjectTest, ResetKeepsThePlayerAndExitRemovesIt) {
    Object* gone = make();
    list_on_tile(gone, 100, 0);
    Object* kept = make();
    kept->flags |= OBJECT_NO_REMOVE;
    list_on_tile(kept, 101, 0);
    Object* dude = obj_dude;

    obj_reset();
    EXPECT_EQ(obj_tile_list(100), nullptr);
    ASSERT_NE(obj_tile_list(101), nullptr);
    EXPECT_EQ(obj_tile_list(101)->obj, kept);
    EXPECT_EQ(obj_dude, dude);
    ASSERT_NE(obj_find_node(obj_dude, nullptr), nullptr);
    ASSERT_NE(obj_find_node(obj_dude_mask, nullptr), nullptr);

    kept->flags &= ~OBJECT_NO_REMOVE;
    obj_exit();
    EXPECT_EQ(obj_dude, nullptr);
    EXPECT_EQ(obj_dude_mask, nullptr);
    EXPECT_EQ(obj_offgrid_list(), nullptr);
    EXPECT_EQ(obj_tile_list(101), nullptr);
    // The fixture's own exit finds nothing left to do.
}

// The tiles holding items, as items come, move, are picked up, destroyed and
// swept by a reset; other objects on those tiles do not count. The tiles
// holding any node are those whose lists are not empty, at every step.
TEST_F(ObjectTest, TilesHoldingItemsFollowTheLists) {
    const auto item_tiles = [] {
        std::vector<int> tiles;
        for (int t = obj_next_item_tile(-5); t != -1; t = obj_next_item_tile(t + 1)) tiles.push_back(t);
        EXPECT_EQ(obj_next_item_tile(kObjTileCount), -1);
        // Checked along: the listed tiles against the list heads.
        std::vector<int> listed;
        for (int t = obj_next_listed_tile(-5); t != -1; t = obj_next_listed_tile(t + 1)) listed.push_back(t);
        std::vector<int> heads;
        for (int t = 0; t < kObjTileCount; ++t) {
            if (obj_tile_list(t) != nullptr) heads.push_back(t);
            EXPECT_EQ(obj_tile_listed(t), obj_tile_list(t) != nullptr) << "tile " << t;
        }
        EXPECT_EQ(listed, heads);
        EXPECT_FALSE(obj_tile_listed(-1));
        EXPECT_FALSE(obj_tile_listed(kObjTileCount));
        return tiles;
    };
    Object* rounds = nullptr;
    Object* drug = nullptr;
    Object* wall = nullptr;
    Object* critter = nullptr;
    ASSERT_EQ(obj_create_from_pid(&rounds, kSampleAmmoPid), 0);
    ASSERT_EQ(obj_create_from_pid(&drug, kSampleDrugPid), 0);
    ASSERT_EQ(obj_create_from_pid(&wall, kSampleWallPid), 0);
    ASSERT_EQ(obj_create_from_pid(&critter, kSampleCritterPid), 0);
    EXPECT_EQ(item_tiles(), std::vector<int>{}) << "made off the grid";
    list_on_tile(rounds, 300, 0);
    list_on_tile(drug, 300, 1);
    list_on_tile(wall, 200, 0);
    list_on_tile(critter, 250, 0);
    EXPECT_EQ(item_tiles(), std::vector<int>{300});
    EXPECT_EQ(obj_next_item_tile(300), 300);
    EXPECT_EQ(obj_next_item_tile(301), -1);
    list_on_tile(rounds, 39999, 0);
    EXPECT_EQ(item_tiles(), (std::vector<int>{300, 39999})) << "the drug still lies on 300";
    list_on_tile(wall, 300, 0);
    ASSERT_EQ(obj_destroy(drug, nullptr), 0);
    EXPECT_EQ(item_tiles(), std::vector<int>{39999}) << "a wall is no item";
    list_on_tile(wall, 39999, 0);
    list_on_tile(critter, 63, 0);
    list_on_tile(wall, 64, 0);
    EXPECT_EQ(item_tiles(), std::vector<int>{39999}) << "a wall leaving does not take the rounds";
    ASSERT_EQ(obj_take_off_map(rounds, nullptr), 0);
    EXPECT_EQ(item_tiles(), std::vector<int>{}) << "picked up";
    ASSERT_EQ(obj_place_on_tile(rounds, 0, 0, nullptr), 0) << "dropped";
    Object* kept = nullptr;
    ASSERT_EQ(obj_create_from_pid(&kept, kSampleMiscItemPid), 0);
    kept->flags |= OBJECT_NO_REMOVE;
    list_on_tile(kept, 5, 2);
    EXPECT_EQ(item_tiles(), (std::vector<int>{0, 5}));
    obj_reset();
    EXPECT_EQ(item_tiles(), std::vector<int>{5}) << "a kept item stays";
    kept->flags &= ~OBJECT_NO_REMOVE;
}

// Destroying an object runs its script's destroy_p_proc once, also for the
// objects it holds, and removes the script. The procedure counts its runs in
// map variable 0.
TEST(ObjectScripts, DestroyRunsDestroyProcOnceForEachScriptedObject) {
    using namespace sasm;
    constexpr uint16_t kOpMapVar = 0x80C3;
    constexpr uint16_t kOpSetMapVar = 0x80C4;
    Assembler a = scriptProgram(4);
    a.procedure("destroy_p_proc", "gone");
    a.procBegin("gone")
        .pushInt(0)
        .pushInt(0)
        .op(kOpMapVar)
        .pushInt(1)
        .op(Add)
        .op(kOpSetMapVar)
        .procEnd();
    ScriptRunner runner("gone.int\n");
    ASSERT_TRUE(runner.started());
    runner.addProgram("gone", a.build());
    ASSERT_EQ(map_vars_alloc(1), 0);

    const Fid fid = art_fid_make(kArtItems, 0, 0, 0, 0);
    Object* box = make(fid, kSampleContainerPid);
    Object* key = make(fid, kSampleKeyPid);
    ASSERT_EQ(obj_take_off_map(key, nullptr), 0);
    ASSERT_EQ(item_add(box, key, 1), 0);
    for (Object* obj : {box, key}) {
        obj->sid = runner.record(kScriptTypeItem, 0);
        ASSERT_NE(obj->sid, -1);
    }
    const int32_t box_sid = box->sid;
    EXPECT_EQ(obj_destroy(box, nullptr), 0);
    EXPECT_EQ(map_var_get(0), 2);
    ScriptRecord* record = nullptr;
    EXPECT_EQ(scr_ptr(box_sid, &record), -1) << "the script goes with its object";
    map_free_vars();
}

// Destroying an object on the map in a view: its light goes with it (the light
// map is as though it had never been lit) and the rect receives the area to
// redraw, the lit area for a lamp, the picture for an unlit crate.
TEST(ObjectDestroyInView, TheLightGoesAndTheRectNamesTheAreaToRedraw) {
    ViewWorld world;
    ASSERT_TRUE(world.ok());
    light_reset();
    const auto levels = [] {
        std::vector<int32_t> all;
        for (int t = 0; t < kObjTileCount; ++t) all.push_back(light_get_tile_raw(0, t));
        return all;
    };
    const std::vector<int32_t> unlit = levels();
    const int tile = 20100;
    int x = 0;
    int y = 0;
    tile_to_screen(tile, &x, &y, 0);

    struct Case {
        const char* what;
        int radius;
        int32_t intensity;
    };
    const Case cases[] = {{"a lamp", 8, 0x10000}, {"an unlit crate", 0, 0}};
    for (const Case& c : cases) {
        Object* obj = make(art_fid_make(kArtScenery, ViewWorld::kSceneryIndex, 0, 0, 0));
        if (c.intensity > 0) {
            ASSERT_EQ(obj_set_light_params(obj, c.radius, c.intensity, nullptr), 0) << c.what;
        }
        ASSERT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0) << c.what;
        EXPECT_EQ(levels() != unlit, c.intensity > 0) << c.what;
        Rect picture{};
        obj_screen_rect(obj, &picture);

        Rect rect{0, 0, 0, 0};
        ASSERT_EQ(obj_destroy(obj, &rect), 0) << c.what;
        EXPECT_TRUE(levels() == unlit) << c.what << ": its light stays on the floor";
        EXPECT_LE(rect.x0, picture.x0) << c.what;
        EXPECT_LE(rect.y0, picture.y0) << c.what;
        EXPECT_GE(rect.x1, picture.x1) << c.what;
        EXPECT_GE(rect.y1, picture.y1) << c.what;
        if (c.intensity > 0) {
            // Eight hexes to each side of the lamp's hex.
            EXPECT_LE(rect.x0, x - 8 * 32) << c.what;
            EXPECT_GE(rect.x1, x + 32 + 8 * 32) << c.what;
        } else {
            EXPECT_EQ(rect.x0, picture.x0) << c.what;
            EXPECT_EQ(rect.y0, picture.y0) << c.what;
            EXPECT_EQ(rect.x1, picture.x1) << c.what;
            EXPECT_EQ(rect.y1, picture.y1) << c.what;
        }
    }
}

}  // namespace
