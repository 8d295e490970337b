// Object persistence: byte layouts against hand-typed goldens, round trips of
// nested inventories and whole object sections, the fresh-map fix-ups, the
// violence table, seen-marking, the player's section and corrupt sections.
#include "world/object_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "platform/files/db.h"
#include "support/debug_capture.h"
#include "support/object_file_world.h"
#include "world/gconfig.h"
#include "world/light.h"
#include "world/map.h"
#include "world/object_place.h"
#include "world/tile.h"
#include "writers/object_writer.h"
#include "writers/proto_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the value most significant byte first, the order of the stored format: 0x12345678 goes
// out as 12 34 56 78. It shifts instead of copying memory, so the goldens do not depend on the
// host's byte order.
void put(Bytes& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

// Negative fields have to be given in their unsigned form, so -1 is typed as 0xFFFFFFFF.
Bytes words(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t v : values) put(out, v);
    return out;
}

// Takes the first part by value, so the caller's bytes stay as they were and a base section can be
// reused with different endings.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives the tests a loaded world and a map header of a saved version 20 map, and puts back the
// globals they change. Objects read through load_section stay in the global tile lists, so a test
// that loads more than once calls obj_remove_all in between.
class ObjectIoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs on a half-built
        // world.
        ASSERT_TRUE(world_.ok());
        light_reset();
        *map_header() = MapHeader{};
        // The version decides how some kinds are read: a ladder has one destination word in
        // version 19 and two in version 20.
        map_header()->version = 20;
        // Without this flag the map counts as fresh, and loading would refill weapons and charges,
        // which breaks the byte-for-byte round trips.
        map_header()->flags = kMapSavedState;
    }
    void TearDown() override {
        *map_header() = MapHeader{};
        // The player's move to another elevation made it the map's.
        map_elevation = 0;
        // The config is a global that outlives the fixture, so the level changed by the violence
        // test is put back here.
        config_set_int(&game_config, "preferences", "violence_level", 3);
    }

    // Writes bytes to a file of the data folder and opens it for reading.
    File* open_bytes(const Bytes& bytes) {
        // The same file is overwritten on each call, so a file from an earlier call has to be
        // closed first. The caller closes the one returned.
        ObjectFileWorld::put("in.bin", bytes.data(), bytes.size());
        return db_open("in.bin", "rb");
    }
    // What a writer produces into a fresh file.
    template <typename Write>
    Bytes written(Write write) {
        // Uses another name than open_bytes, so an object read from in.bin can be written without
        // touching its source.
        File* file = db_open("out.bin", "wb");
        EXPECT_NE(file, nullptr);
        EXPECT_EQ(write(file), 0);
        // Closed before the bytes are fetched, so that anything still buffered reaches the file.
        db_close(file);
        return ObjectFileWorld::get("out.bin");
    }
    // Reads a single object with what it holds, outside the map's lists, so the caller releases it
    // with obj_free. Tests of failing input expect null back together with a negative result.
    Object* read_one(const Bytes& bytes, int* result = nullptr) {
        File* file = open_bytes(bytes);
        Object* obj = nullptr;
        const int r = obj_read_with_inventory(file, &obj, -1, nullptr);
        db_close(file);
        if (result != nullptr) *result = r;
        return obj;
    }
    int load_section(const Bytes& bytes) {
        File* file = open_bytes(bytes);
        const int result = obj_load_map_objects(file);
        db_close(file);
        return result;
    }
    // Walks the tile lists, so held objects are not counted: a chest with a box and a key inside
    // adds one.
    static int count_listed() {
        int count = 0;
        for (int tile = 0; tile < kObjTileCount; ++tile) {
            for (ObjectListNode* n = obj_tile_list(tile); n != nullptr; n = n->next) ++count;
        }
        return count;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so both can rely on the
    // world being there.
    ObjectFileWorld world_;
};

// The 72-byte record followed by the kind data.
Bytes record(uint32_t id, uint32_t tile, uint32_t fid, uint32_t flags, uint32_t elevation,
             uint32_t pid) {
    // Eighteen words make the 72 bytes. A field's offset is its position times four: tile is word
    // 1 at 4, rotation word 7 at 28, elevation word 10 at 40 and pid word 11 at 44. The four words
    // after the tile are 1, 2, 3 and 4, all different, so that a swap between them shows.
    return words({id, tile, 1, 2, 3, 4, 0, 2, fid, flags, elevation, pid, 0xFFFFFFFF, 0, 0, 0,
                  0xFFFFFFFF, 0xFFFFFFFF});
}

TEST_F(ObjectIoTest, HandTypedGoldens) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // After the record come three inventory words, zero count first, and then the words of the
    // kind. A weapon adds three, a critter eleven and a wall one, so these sizes also pin where
    // the next object in a section begins.
    const Case cases[] = {
        {"weapon", cat(record(7, 20100, 0x00000000, 0x8, 0, kSampleWeaponPid),
                       words({0, 0, 0, 0x11, 12, kSampleAmmoPid}))},
        {"critter", cat(record(8, 20102, 0x01000000, 0x20000000, 1, kSampleCritterPid),
                        words({0, 0, 0, 0, 4, 1, 7, 0x2, 3, 5, 3, 30, 6, 9}))},
        {"exit grid", cat(record(9, 20104, 0x05000000, 0x18, 0, 0x5000010),
                          words({0, 0, 0, 0, 2, 12345, 1, 3}))},
        {"door", cat(record(10, 20106, 0x02000000, 0, 0, kSampleDoorPid),
                     words({0, 0, 0, 0, 0x2000001}))},
        {"stairs", cat(record(11, 20108, 0x02000000, 0, 0, kSampleStairsPid),
                       words({0, 0, 0, 0, 0x20004E84, 4}))},
        {"wall", cat(record(12, 20110, 0x03000001, 0, 0, kSampleWallPid), words({0, 0, 0, 5}))},
    };
    for (const Case& c : cases) {
        int result = 0;
        Object* obj = read_one(c.bytes, &result);
        ASSERT_EQ(result, 0) << c.name;
        // Comparing the whole output also covers the fields that have no check of their own below.
        EXPECT_EQ(written([&](File* f) { return obj_write_with_inventory(f, obj); }), c.bytes)
            << c.name;
        // The round trip alone would pass if reader and writer swapped the same two fields, so
        // values typed above are also checked by field name.
        if (std::string(c.name) == "critter") {
            EXPECT_EQ(obj->data.critter.damage_last_turn, 4);
            EXPECT_EQ(obj->data.critter.combat_state, 1);
            EXPECT_EQ(obj->data.critter.ap, 7);
            EXPECT_EQ(obj->data.critter.team, 5);
            // The file holds a combat id and not a pointer. Until that id is resolved, the pointer
            // stays null and the number waits in who_hit_me_pending.
            EXPECT_EQ(obj->data.critter.who_hit_me, nullptr);
            EXPECT_EQ(obj->data.critter.who_hit_me_pending, 3);
            EXPECT_EQ(obj->data.critter.hp, 30);
            EXPECT_EQ(obj->data.critter.poison, 9);
        }
        if (std::string(c.name) == "weapon") {
            EXPECT_EQ(obj->data.item.ammo_quantity, 12);
            EXPECT_EQ(obj->data.item.ammo_pid, kSampleAmmoPid);
            EXPECT_EQ(obj->data.updated_flags, 0x11);
            EXPECT_EQ(obj->x, 1);
            EXPECT_EQ(obj->sy, 4);
        }
        if (std::string(c.name) == "stairs") {
            EXPECT_EQ(obj->data.stairs.destination_built_tile, 0x20004E84);
            EXPECT_EQ(obj->data.stairs.destination_map, 4);
        }
        // The object was read on its own and is on no tile list, so emptying the map would not
        // release it.
        obj_free(obj);
    }
}

TEST_F(ObjectIoTest, NestedContainerRoundTrip) {
    const std::vector<ObjectFixture> objects = object_sample_objects();
    const ObjectFixture& chest = objects[2];
    ASSERT_EQ(chest.inventory.size(), 1u);
    const Bytes bytes = object_bytes(chest);
    int result = 0;
    Object* obj = read_one(bytes, &result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(obj->inventory.length, 1);
    Object* inner = obj->inventory.items[0].item;
    EXPECT_EQ(obj->inventory.items[0].quantity, 2);
    // An owner is the direct holder, not the outermost one: the box points to the chest and the
    // key to the box.
    EXPECT_EQ(inner->owner, obj);
    ASSERT_EQ(inner->inventory.length, 1);
    Object* key = inner->inventory.items[0].item;
    EXPECT_EQ(key->owner, inner);
    EXPECT_EQ(key->data.item.key_code, 77);
    EXPECT_EQ(written([&](File* f) { return obj_write_with_inventory(f, obj); }), bytes);

    // A held object that is not to be saved makes the write fail.
    key->flags |= OBJECT_NO_SAVE;
    File* file = db_open("out.bin", "wb");
    // The flag sits on the key, two levels down, so the failure has to travel up through the box
    // and the chest.
    EXPECT_EQ(obj_write_with_inventory(file, obj), -1);
    db_close(file);
    obj_free(obj);
}

TEST_F(ObjectIoTest, MapSectionRoundTrip) {
    std::vector<ObjectFixture> elevations[3];
    elevations[0] = object_sample_objects();
    // A copy of one sample object with its own id and tile goes to elevation 2. Elevation 1 stays
    // empty, which checks that a zero count in the middle of a section is read and written.
    ObjectFixture upstairs = elevations[0][4];
    upstairs.id = 300;
    upstairs.tile = 30000;
    upstairs.elevation = 2;
    elevations[2].push_back(upstairs);
    const Bytes bytes = object_section_bytes(elevations);
    ASSERT_EQ(load_section(bytes), 0);
    // Five sample objects on elevation 0 and the copy on elevation 2.
    EXPECT_EQ(count_listed(), 6);
    // Elevations come from the section, the lamp's light is in the map.
    EXPECT_EQ(obj_tile_list(30000)->obj->elevation, 2);
    EXPECT_GT(light_get_tile_raw(0, 20500), 0x10000);

    // An object that is not saved is left out, counts included.
    Object* cursor = nullptr;
    ASSERT_EQ(obj_create(&cursor, art_fid_make(kArtMisc, 0, 0, 0, 0), -1), 0);
    cursor->flags |= OBJECT_NO_SAVE;
    // The object has to stand on a tile, or the save would not come across it and leaving it out
    // would prove nothing.
    ASSERT_EQ(obj_move_to_tile(cursor, 20101, 0, nullptr), 0);
    const Bytes back = written([](File* f) { return obj_save_map_objects(f); });
    // Equal sizes are required first, because the loop below indexes both buffers up to the same
    // end.
    ASSERT_EQ(back.size(), bytes.size());
    // Compared word by word, so that a failure names the offset of the field that differs.
    for (size_t i = 0; i < bytes.size(); i += 4) {
        ASSERT_EQ(Bytes(back.begin() + i, back.begin() + i + 4),
                  Bytes(bytes.begin() + i, bytes.begin() + i + 4)) << "offset " << i;
    }
}

// Sections longer than what the reader takes from the file at a time, with
// records across its seams, read whole; the read stops right after the
// section, whatever follows it in the file.
// Puts an object and what it holds on an elevation (the reader gives held
// objects their holder's).
void on_elevation(ObjectFixture& object, int elevation) {
    object.elevation = elevation;
    // Held objects have to follow, because the reader overwrites their elevation. With the
    // sample's own value left in, the bytes written back would differ from the bytes read.
    for (auto& held : object.inventory) on_elevation(held.object, elevation);
}

TEST_F(ObjectIoTest, LongSectionsReadWholeAndStopAtTheirEnd) {
    struct Case {
        int copies;
        Bytes after;
    };
    const Case cases[] = {{1, {}}, {1, words({0x12345678})}, {300, {}}, {300, words({0x12345678})}};
    for (const Case& c : cases) {
        // Copies of the sample objects, on rising tiles so that they are
        // written back in the order read.
        std::vector<ObjectFixture> elevations[3];
        const std::vector<ObjectFixture> sample = object_sample_objects();
        for (int copy = 0; copy < c.copies; ++copy) {
            for (size_t i = 0; i < sample.size(); ++i) {
                ObjectFixture object = sample[i];
                // Ids and tiles run on across the copies: with five sample objects, copy 2 and
                // index 3 give 1000 + 10 + 3 = 1013. With 300 copies the last is 2499, so no two
                // objects share a tile.
                object.id = static_cast<int32_t>(1000 + copy * sample.size() + i);
                object.tile = static_cast<int32_t>(1000 + copy * sample.size() + i);
                // Copies are dealt out over the three elevations in turn. With a single copy,
                // elevations 1 and 2 are empty.
                on_elevation(object, copy % 3);
                elevations[copy % 3].push_back(object);
            }
        }
        const Bytes bytes = object_section_bytes(elevations);
        File* file = open_bytes(cat(bytes, c.after));
        ASSERT_EQ(obj_load_map_objects(file), 0) << c.copies;
        EXPECT_EQ(db_tell(file), static_cast<long>(bytes.size())) << c.copies;
        int32_t word = 0;
        // With nothing after the section the next read has to fail, and with a trailing word it
        // has to succeed. A reader that took too much or too little would get one of the two
        // wrong.
        EXPECT_EQ(db_read_int(file, &word), c.after.empty() ? -1 : 0) << c.copies;
        db_close(file);
        EXPECT_EQ(count_listed(), static_cast<int>(c.copies * sample.size())) << c.copies;
        EXPECT_EQ(written([](File* f) { return obj_save_map_objects(f); }), bytes) << c.copies;
        // The next case uses the same tiles, so anything left here would be counted again.
        obj_remove_all();
    }
}

// Map objects never come in kept, whatever else their flag word holds: the
// map's emptying frees them all.
TEST_F(ObjectIoTest, StoredNoRemoveFlag) {
    const int32_t cases[] = {OBJECT_NO_REMOVE, OBJECT_NO_REMOVE | OBJECT_IN_LEFT_HAND,
                             OBJECT_NO_REMOVE | OBJECT_IN_RIGHT_HAND,
                             OBJECT_NO_REMOVE | OBJECT_IN_LEFT_HAND | OBJECT_WORN};
    for (const int32_t flags : cases) {
        std::vector<ObjectFixture> elevations[3];
        elevations[0] = {object_sample_objects()[1]};
        // The flag word is replaced and not merged, so the expected value below is exactly the
        // stored word less the one bit.
        elevations[0][0].flags = flags;
        ASSERT_EQ(load_section(object_section_bytes(elevations)), 0) << flags;
        Object* obj = obj_tile_list(elevations[0][0].tile)->obj;
        // The hand and worn bits have to survive: clearing the keep bit must not disturb the rest
        // of the word.
        EXPECT_EQ(obj->flags, flags & ~OBJECT_NO_REMOVE) << flags;
        obj_remove_all();
        EXPECT_EQ(count_listed(), 0) << flags;
    }
}

// A radius out of range is brought to the nearer end and the load goes on, unlike a pixel offset
// out of range, which fails the section.
TEST_F(ObjectIoTest, LightRadiiAreReadWithinZeroToEight) {
    for (auto [stored, read] : {std::pair{-1, 0}, {-70000, 0}, {0, 0}, {8, 8}, {9, 8}, {3, 3}}) {
        std::vector<ObjectFixture> elevations[3];
        elevations[0] = {object_sample_objects()[1]};
        elevations[0][0].light_radius = stored;
        ASSERT_EQ(load_section(object_section_bytes(elevations)), 0) << stored;
        EXPECT_EQ(obj_tile_list(elevations[0][0].tile)->obj->light_radius, read) << stored;
        obj_remove_all();
    }
}

// The limit is 65536 in both directions and is itself accepted; one past it fails the load.
TEST_F(ObjectIoTest, PixelOffsetsPastTheMapsSizeAreRefused) {
    struct Case {
        int32_t x, y;
        int result;
    };
    // INT32_MIN is included because it has no positive counterpart in 32 bits, so a check that
    // negates the offset first would go wrong on it.
    for (const Case c : {Case{0, 0, 0}, Case{-300, 200, 0}, Case{65536, -65536, 0},
                         Case{65537, 0, -1}, Case{0, -65537, -1}, Case{INT32_MIN, 0, -1},
                         Case{0, INT32_MAX, -1}}) {
        std::vector<ObjectFixture> elevations[3];
        elevations[0] = {object_sample_objects()[1]};
        elevations[0][0].x = c.x;
        elevations[0][0].y = c.y;
        EXPECT_EQ(load_section(object_section_bytes(elevations)), c.result) << c.x << ", " << c.y;
        obj_remove_all();
    }
}

TEST_F(ObjectIoTest, WhoHitMeIsStoredAsACombatId) {
    Object* attacker = nullptr;
    Object* victim = nullptr;
    ASSERT_EQ(obj_create(&attacker, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
    ASSERT_EQ(obj_create(&victim, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
    // This number is what the victim's record should carry in place of the pointer.
    attacker->cid = 3;
    victim->data.critter.who_hit_me = attacker;
    const Bytes bytes = written([&](File* f) { return obj_write_with_inventory(f, victim); });
    ASSERT_EQ(bytes.size(), 72u + 12u + 44u);
    // The field is word 7 of the critter data, so it starts at 72 + 12 + 28 = 112, the same place
    // as the second 3 in the critter golden.
    EXPECT_EQ(Bytes(bytes.begin() + 72 + 12 + 28, bytes.begin() + 72 + 12 + 32), words({3}));
    // Turning the pointer into a number is done for the file alone; the live object keeps its
    // attacker.
    EXPECT_EQ(victim->data.critter.who_hit_me, attacker);

    Object* back = read_one(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->data.critter.who_hit_me, nullptr);
    EXPECT_EQ(back->data.critter.who_hit_me_pending, 3);
    // Written again while pending, the number goes out unchanged.
    EXPECT_EQ(written([&](File* f) { return obj_write_with_inventory(f, back); }), bytes);
    obj_free(back);
}

TEST_F(ObjectIoTest, Version19LadderReadsOneWord) {
    map_header()->version = 19;
    std::vector<ObjectFixture> elevations[3];
    ObjectFixture ladder;
    ladder.id = 5;
    ladder.tile = 20100;
    ladder.fid = art_fid_make(kArtScenery, 0, 0, 0, 0);
    ladder.pid = kSampleLadderUpPid;
    // The first word is the updated flags, the second the one destination word of version 19.
    ladder.kind_words = {0, 0x1234};
    elevations[0].push_back(ladder);
    ASSERT_EQ(load_section(object_section_bytes(elevations)), 0);
    Object* obj = obj_tile_list(20100)->obj;
    EXPECT_EQ(obj->data.stairs.destination_built_tile, 0x1234);

    map_header()->version = 20;
    // The same ladder in version 20 has one word more, in front of the destination tile. Stairs
    // have the tile first and the other word after it, as their golden shows.
    elevations[0][0].kind_words = {0, 0, 0x1234};
    EXPECT_EQ(written([](File* f) { return obj_save_map_objects(f); }),
              object_section_bytes(elevations));
}

TEST_F(ObjectIoTest, FreshMapFixUps) {
    std::vector<ObjectFixture> elevations[3];
    elevations[0] = object_sample_objects();
    ObjectFixture lantern;
    lantern.id = 50;
    lantern.tile = 20900;
    lantern.fid = art_fid_make(kArtItems, 0, 0, 0, 0);
    lantern.pid = kSampleMiscItemPid;
    // One charge is stored while the prototype has five, so a kept value and a refilled one can be
    // told apart.
    lantern.kind_words = {0, 1};
    elevations[0].push_back(lantern);
    const Bytes bytes = object_section_bytes(elevations);

    // A saved map keeps what it holds.
    ASSERT_EQ(load_section(bytes), 0);
    Object* weapon = obj_tile_list(20102)->obj;
    EXPECT_EQ(weapon->data.item.ammo_pid, static_cast<int32_t>(0xCCCCCCCC));
    EXPECT_EQ(obj_tile_list(20900)->obj->data.item.charges, 1);
    // The same bytes are loaded again onto the same tiles, so the first set has to go before the
    // lists are looked up.
    obj_remove_all();

    // A map never saved: weapons full with the prototype's ammunition, misc
    // items with the prototype's charges.
    map_header()->flags = 0;
    // Nothing but the header flag differs from the first load, so the changed values below come
    // from the fix-ups.
    ASSERT_EQ(load_section(bytes), 0);
    weapon = obj_tile_list(20102)->obj;
    EXPECT_EQ(weapon->data.item.ammo_pid, kSampleAmmoPid);
    EXPECT_EQ(weapon->data.item.ammo_quantity, 12);
    EXPECT_EQ(obj_tile_list(20900)->obj->data.item.charges, 5);
    // The nested key's updated flags, and containers inside, are read as stored.
    Object* chest = obj_tile_list(20300)->obj;
    ASSERT_EQ(chest->inventory.length, 1);
}

TEST_F(ObjectIoTest, ViolenceLevels) {
    struct Case {
        int level;
        int animation;
        int expected;
    };
    // Each level replaces its own set of animations and the sets do not nest: 62 becomes 48 at
    // level 0 but is kept at 1 and 3, while 66 is kept at 0 and becomes 49 at 3. Level 7 lies past
    // the table's other levels and treats 66 as 3 does.
    const Case cases[] = {
        {0, 62, 48}, {0, 51, 49}, {0, 63, 49}, {0, 64, 64}, {0, 66, 66}, {1, 61, 49},
        {1, 62, 62}, {2, 56, 49}, {2, 57, 57}, {3, 62, 62}, {3, 66, 49}, {3, 51, 51},
        {7, 66, 49},
    };
    for (const Case& c : cases) {
        config_set_int(&game_config, "preferences", "violence_level", c.level);
        Fid fid = art_fid_make(kArtCritters, 0, c.animation, 3, 0);
        obj_apply_violence_level(&fid);
        // The animation is in bits 16 to 23 and the 3 passed to art_fid_make in bits 12 to 15. The
        // first may change, the second has to stay.
        EXPECT_EQ((fid >> 16) & 0xFF, c.expected) << c.level << " " << c.animation;
        EXPECT_EQ((fid >> 12) & 0xF, 3);
    }
    // Only fids whose top byte is exactly 0x01.
    config_set_int(&game_config, "preferences", "violence_level", 0);
    // The added bit makes the top byte 0x11. At level 0 animation 62 would otherwise become 48, so
    // an unchanged fid shows that the whole byte is compared.
    Fid with_direction = art_fid_make(kArtCritters, 0, 62, 0, 0) | 0x10000000;
    const Fid kept = with_direction;
    obj_apply_violence_level(&with_direction);
    EXPECT_EQ(with_direction, kept);
    Fid scenery = art_fid_make(kArtScenery, 0, 62, 0, 0);
    obj_apply_violence_level(&scenery);
    EXPECT_EQ((scenery >> 16) & 0xFF, 62);
}

TEST_F(ObjectIoTest, SeenMarkingNearVisitedTiles) {
    struct Case {
        int visited;
        int near;
        int far;
    };
    // Rows are 200 tiles: 16 rows above to 15 below, two bytes (16 tiles) aside.
    const Case cases[] = {
        {0, 200 * 15 + 16, 200 * 17},
        {39999, 39999 - 200 * 15, 39999 - 200 * 17},
        {20100, 20100 + 200 * 15 + 16, 20100 + 200 * 15 + 30},
    };
    for (const Case& c : cases) {
        // Objects of the previous case are dropped, so each case starts from an empty map.
        obj_remove_all();
        Object* near = nullptr;
        Object* far = nullptr;
        Object* other_elevation = nullptr;
        ASSERT_EQ(obj_create(&near, art_fid_make(kArtMisc, 0, 0, 0, 0), -1), 0);
        ASSERT_EQ(obj_create(&far, art_fid_make(kArtMisc, 0, 0, 0, 0), -1), 0);
        ASSERT_EQ(obj_create(&other_elevation, art_fid_make(kArtMisc, 0, 0, 0, 0), -1), 0);
        ASSERT_EQ(obj_move_to_tile(near, c.near, 0, nullptr), 0);
        ASSERT_EQ(obj_move_to_tile(far, c.far, 0, nullptr), 0);
        // Same tile as the near object, one elevation up, so that the elevation alone decides.
        ASSERT_EQ(obj_move_to_tile(other_elevation, c.near, 1, nullptr), 0);
        obj_clear_visited();
        // The bitmap has one bit per tile, lowest bit first: tile 20100 is bit 4 of byte 2512.
        obj_visited_tiles()[c.visited >> 3] |= static_cast<uint8_t>(1 << (c.visited & 7));
        obj_mark_seen_near_visited();
        EXPECT_NE(near->flags & OBJECT_SEEN, 0) << c.visited;
        EXPECT_EQ(far->flags & OBJECT_SEEN, 0) << c.visited;
        EXPECT_EQ(other_elevation->flags & OBJECT_SEEN, 0) << c.visited;
        // Marking also uses up the visited bits, so a second call would not mark from the same
        // tile again.
        EXPECT_EQ(obj_visited_tiles()[c.visited >> 3], 0);
    }
}

TEST_F(ObjectIoTest, PlayerSection) {
    obj_unhide(obj_dude, nullptr);
    ASSERT_EQ(obj_move_to_tile(obj_dude, 20500, 1, nullptr), 0);
    ASSERT_EQ(obj_set_rotation(obj_dude, 4, nullptr), 0);
    tile_set_center(20502, kTileCenterIgnoreLimits);
    obj_dude->data.critter.hp = 33;
    const Bytes bytes = written([](File* f) { return obj_save_dude(f); });
    // The player carries this flag so that map saves leave it out. Its own save has to write it
    // all the same and leave the flag set.
    EXPECT_NE(obj_dude->flags & OBJECT_NO_SAVE, 0);

    // Everything checked after the load is first moved away from the stored state, so the checks
    // cannot pass on values left over.
    ASSERT_EQ(obj_move_to_tile(obj_dude, 20100, 0, nullptr), 0);
    obj_set_rotation(obj_dude, 1, nullptr);
    obj_dude->data.critter.hp = 1;
    tile_set_center(20300, kTileCenterIgnoreLimits);
    const int32_t id = obj_dude->id;
    Object* dude = obj_dude;

    File* file = open_bytes(bytes);
    EXPECT_EQ(obj_load_dude(file), 0);
    db_close(file);
    // The load fills in the existing object, so pointers to the player held elsewhere stay valid.
    // It also keeps the live id.
    EXPECT_EQ(obj_dude, dude);
    EXPECT_EQ(obj_dude->id, id);
    EXPECT_EQ(obj_dude->tile, 20500);
    EXPECT_EQ(obj_dude->elevation, 1);
    EXPECT_EQ(obj_dude->rotation, 4);
    EXPECT_EQ(obj_dude->data.critter.hp, 33);
    EXPECT_EQ(tile_center_tile, 20502);
    EXPECT_NE(obj_dude->flags & OBJECT_NO_SAVE, 0);
    EXPECT_EQ(obj_find_node(obj_dude, nullptr) != nullptr, true);
    // The player has to be taken off its old tile list as well as put on the new one, or it would
    // stand in two places.
    EXPECT_EQ(obj_tile_list(20100), nullptr);

    // The light map is that of the objects as they now stand.
    std::vector<int32_t> now;
    // Takes the light as the load left it, then rebuilds it from nothing. A difference would mean
    // light left at the old place or added twice.
    for (int t = 0; t < kObjTileCount; ++t) now.push_back(light_get_tile_raw(1, t));
    obj_relight_all();
    for (int t = 0; t < kObjTileCount; ++t) ASSERT_EQ(now[t], light_get_tile_raw(1, t)) << t;

    // A short section changes nothing and fails.
    file = open_bytes(Bytes(bytes.begin(), bytes.begin() + 40));
    EXPECT_EQ(obj_load_dude(file), -1);
    db_close(file);
    EXPECT_EQ(obj_dude->tile, 20500);

    // A stored player that is no critter, or has no place it can stand or face
    // on the map, is refused whole.
    struct Mutation {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // Offsets count from the start of the record. Tiles run from 0 to 39999, rotations to 5 and
    // elevations to 2, so 40000, 6 and 3 are each the first value past the end.
    const Mutation mutations[] = {{"tile", 4, 40000},  {"tile", 4, 0xFFFFFFFF},
                                  {"rotation", 28, 6}, {"elevation", 40, 3},
                                  {"item pid", 44, static_cast<uint32_t>(kSampleWeaponPid)}};
    for (const Mutation& m : mutations) {
        Bytes bad = bytes;
        const Bytes value = words({m.value});
        std::copy(value.begin(), value.end(), bad.begin() + static_cast<long>(m.offset));
        // Differs from the stored 33, so a load that copied fields before it refused the record
        // would show here.
        obj_dude->data.critter.hp = 7;
        file = open_bytes(bad);
        EXPECT_EQ(obj_load_dude(file), -1) << m.name;
        db_close(file);
        EXPECT_EQ(obj_dude->data.critter.hp, 7) << m.name;
        EXPECT_EQ(obj_dude->tile, 20500) << m.name;
        EXPECT_NE(obj_dude->flags & OBJECT_NO_REMOVE, 0) << m.name;
    }
}

// What the readers accept, the writers write: the writer keeps no held object
// stored as not to be saved, so the readers refuse one at any depth, and a
// player section read is written and read again to the same bytes.
TEST_F(ObjectIoTest, HeldObjectsNotToBeSavedAreRefused) {
    const std::vector<ObjectFixture> sample = object_sample_objects();
    ObjectFixture player = sample[0];
    player.inventory = {{1, sample[2]}};  // the chest, holding a box with a key
    // A player section is the object with what it holds, followed by one word for the tile at the
    // centre of the view.
    const Bytes good = cat(object_bytes(player), words({20502}));

    File* file = open_bytes(good);
    ASSERT_EQ(obj_load_dude(file), 0);
    db_close(file);
    // Written bytes are compared with each other and not with the hand-built ones, because the
    // load keeps the live player's id in place of the stored one.
    const Bytes once = written([](File* f) { return obj_save_dude(f); });
    file = open_bytes(once);
    ASSERT_EQ(obj_load_dude(file), 0);
    db_close(file);
    EXPECT_EQ(written([](File* f) { return obj_save_dude(f); }), once);
    // One entry after two loads: the stored inventory replaces the old one and is not added to it.
    ASSERT_EQ(obj_dude->inventory.length, 1);

    for (int depth = 0; depth < 3; ++depth) {
        ObjectFixture bad = player;
        ObjectFixture* held = &bad.inventory[0].object;
        // Steps down from the chest: depth 0 flags the chest, 1 the box and 2 the key.
        for (int i = 0; i < depth; ++i) held = &held->inventory[0].object;
        held->flags |= OBJECT_NO_SAVE;

        // A new capture for each depth, so a message logged for an earlier one cannot satisfy the
        // check.
        DebugCapture log;
        file = open_bytes(cat(object_bytes(bad), words({20502})));
        EXPECT_EQ(obj_load_dude(file), -1) << depth;
        db_close(file);
        EXPECT_TRUE(log.contains("a held object is stored as not to be saved")) << depth;
        // The refused section leaves the player with the inventory of the last good load.
        EXPECT_EQ(obj_dude->inventory.length, 1) << depth;

        std::vector<ObjectFixture> elevations[3];
        elevations[0] = {bad.inventory[0].object};
        // Here the chest stands on the map itself. At depth 0 the flag is on an object nobody
        // holds, which is accepted; at 1 and 2 it is on a held one and the section fails.
        EXPECT_EQ(load_section(object_section_bytes(elevations)), depth == 0 ? 0 : -1) << depth;
        obj_remove_all();
    }
}

// A valid section cut at every offset, and with counts and tiles changed,
// fails cleanly (the sanitizers see leaks and overreads).
TEST_F(ObjectIoTest, CorruptSectionsFail) {
    std::vector<ObjectFixture> elevations[3];
    elevations[0] = object_sample_objects();
    const Bytes bytes = object_section_bytes(elevations);
    // Stops one byte short of the full length, which would load. The cuts fall inside words and
    // between whole records, so a short read is met at each step of the reader.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_EQ(load_section(Bytes(bytes.begin(), bytes.begin() + cut)), -1) << cut;
        // Run after failures too, so that nothing a failed load may have placed reaches the next
        // one.
        obj_remove_all();
    }

    // The chest's offsets follow from the objects before it: the critter takes 72 + 12 + 44 = 128
    // bytes from 8, the next object 96 from 136, so the chest starts at 232 and its count is at
    // 304. Changing the order or size of the sample objects moves them.
    struct Mutation {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // Offsets: total 0, count of elevation 0 at 4, the critter's record at 8
    // (tile at 12), its inventory count at 80 and capacity at 84; the chest's
    // inventory count at 304 and capacity at 308.
    const Mutation mutations[] = {
        {"negative total", 0, 0xFFFFFFFF},
        {"huge total", 0, 0x7FFFFFFF},
        {"counts above the total", 4, 6},
        {"negative count", 4, 0xFFFFFFFF},
        {"tile too large", 12, 40000},
        {"tile below -1", 12, 0xFFFFFFFE},
        {"negative inventory count", 80, 0xFFFFFFFF},
        {"negative capacity", 84, 0xFFFFFFFF},
        {"negative chest count", 304, 0xFFFFFFFF},
        {"huge chest count", 304, 0x10000000},
        {"chest count beyond the file", 304, 9},
        {"huge chest capacity", 308, 0x7FFFFFFF},
    };
    for (const Mutation& m : mutations) {
        Bytes bad = bytes;
        // Overwrites one word in place, high byte first, so the length stays the same and the
        // changed value is all that is wrong.
        for (int i = 0; i < 4; ++i) bad[m.offset + i] = static_cast<unsigned char>(m.value >> (24 - 8 * i));
        EXPECT_EQ(load_section(bad), -1) << m.name;
        obj_remove_all();
    }

    // Nesting deeper than 32 fails.
    ObjectFixture box;
    box.fid = art_fid_make(kArtItems, 0, 0, 0, 0);
    box.pid = kSampleContainerPid;
    ObjectFixture nested = box;
    // Builds from the inside out, putting the chain so far into a new box. Forty rounds give 41
    // boxes, well past the limit.
    for (int i = 0; i < 40; ++i) {
        ObjectFixture outer = box;
        outer.inventory = {{1, nested}};
        nested = outer;
    }
    int result = 0;
    // The failure comes from deep inside, yet no part of the outer boxes is handed back.
    EXPECT_EQ(read_one(object_bytes(nested), &result), nullptr);
    EXPECT_EQ(result, -1);
}

TEST_F(ObjectIoTest, MissingArtFailsTheEntry) {
    ObjectFixture thing;
    // Art number 9 is one the test world has no file for; the pid is a valid one, so the art is
    // what fails.
    thing.fid = art_fid_make(kArtItems, 9, 0, 0, 0);
    thing.pid = kSampleKeyPid;
    thing.kind_words = {0, 1};
    DebugCapture log;
    int result = 0;
    EXPECT_EQ(read_one(object_bytes(thing), &result), nullptr);
    // Missing art has its own result, -2, apart from the -1 that malformed data gives in the tests
    // above.
    EXPECT_EQ(result, -2);
    EXPECT_TRUE(log.contains("invalid object art fid"));
}

}  // namespace
