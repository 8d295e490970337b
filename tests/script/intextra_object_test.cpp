// Game opcodes on objects: names, creating and destroying, moving, hiding,
// locks and perception, run through script procedures on the small world.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "rules/item.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/opcode_harness.h"
#include "support/scope_exit.h"
#include "screens/worldmap.h"
#include "world/art.h"
#include "world/door.h"
#include "world/light.h"
#include "world/map.h"
#include "world/tile.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "writers/proto_writer.h"

namespace {

// Runs object opcodes by way of script procedures on a started world. Unlike plain pointers, the
// references kept in refs survive the destruction of their object, which these tests do on
// purpose, so cleanup goes through them.
class ObjectOpcodes : public ::testing::Test {
  protected:
    // The list has two scripts. CreatingObjects relies on that number: 1 and 2 are valid there and
    // 3 is past the end.
    ObjectOpcodes() : runner("case.int\nplain.int\n"), harness(runner) {}
    void SetUp() override { ASSERT_TRUE(runner.started()); }
    void TearDown() override {
        // Held objects go with their holders; destroyed ones read as null.
        for (int32_t ref : refs) {
            // Each reference is resolved just before use, not gathered up front. If a holder was
            // destroyed earlier in the loop, its items read as null here; if an item comes first,
            // its owner makes the loop skip it until the holder goes.
            Object* live = scr_obj_deref(ref);
            if (live != nullptr && live->owner == nullptr) obj_destroy(live, nullptr);
        }
    }
    // Without a tile the object stays off the map, which is what items meant for an inventory
    // need. A given tile is on elevation 0. The order of calls matters to tests that index refs.
    Object* make(int32_t pid, int art_type, int tile = -1) {
        Object* obj = nullptr;
        if (obj_create(&obj, art_fid_make(art_type, 0, 0, 0, 0), pid) == -1) return nullptr;
        made.push_back(obj);
        refs.push_back(scr_obj_ref(obj));
        if (tile != -1) obj_move_to_tile(obj, tile, 0, nullptr);
        return obj;
    }
    // The setup can change the script record before the program runs, for instance to name its
    // self object. The program always gets a record here; tests that need more than one opcode
    // call run_steps.
    ScriptProgram* run(int32_t opcode, const std::vector<OpValue>& args, int results = 0,
                       const OpcodeHarness::Setup& setup = nullptr) {
        ScriptProgram* p = harness.run(opcode, args, results, true, setup);
        EXPECT_NE(p, nullptr);
        if (p != nullptr) {
            EXPECT_EQ(p->flags & (kProgramError | kProgramBlocked), 0);
        }
        return p;
    }
    // INT_MIN marks a program that could not run; no expected result in these tests equals it.
    int32_t run1(int32_t opcode, const std::vector<OpValue>& args) {
        ScriptProgram* p = run(opcode, args, 1);
        return p != nullptr ? harness.result(p) : INT_MIN;
    }
    static OpValue O(Object* obj) { return I(scr_obj_ref(obj)); }
    // Puts an item into an inventory as the opcodes do (off the map).
    static int hold(Object* owner, Object* thing, int quantity) {
        if (item_add(owner, thing, quantity) != 0) return -1;
        return obj_take_off_map(thing, nullptr);
    }

    ScriptRunner runner;
    OpcodeHarness harness;
    std::vector<Object*> made;
    std::vector<int32_t> refs;
};

TEST_F(ObjectOpcodes, NamesAndKinds) {
    Object* critter = make(kSampleCritterPid, kArtCritters, 20100);
    Object* box = make(kSampleContainerPid, kArtItems, 20102);
    const std::string name = obj_display_name(critter);
    // Both steps run in one program, the null right after the critter, because a null object
    // repeats the name asked for last. Results are numbered from 1.
    ScriptProgram* p = harness.run_steps({{0x80A4, {O(critter)}, 1}, {0x80A4, {I(0)}, 1}});
    EXPECT_EQ(harness.text(p, 1), name);
    EXPECT_EQ(harness.text(p, 2), name);  // the last name again

    EXPECT_EQ(run1(0x80C9, {O(box)}), item_kind_of(box));
    EXPECT_EQ(run1(0x80C9, {O(critter)}), -1);
    DebugCapture log;
    EXPECT_EQ(run1(0x80C9, {I(0)}), -1);
    // A null object is a quiet -1 for this opcode, unlike the many others that log a script error.
    EXPECT_EQ(log.text().find("Script Error"), std::string::npos);

    // On screen: on the current elevation and inside the window.
    obj_move_to_tile(critter, tile_center_tile, map_elevation, nullptr);
    EXPECT_EQ(run1(0x8150, {O(critter)}), 1);
    // Same tile, other elevation: only the elevation can turn the answer to 0.
    obj_move_to_tile(critter, tile_center_tile, map_elevation == 0 ? 1 : 0, nullptr);
    EXPECT_EQ(run1(0x8150, {O(critter)}), 0);
    EXPECT_EQ(run1(0x8150, {I(0)}), 0);
    EXPECT_TRUE(log.contains("op_obj_on_screen: obj is NULL"));
}

TEST_F(ObjectOpcodes, CreatingObjects) {
    struct Case {
        const char* what;
        int32_t pid;
        int32_t tile;
        int32_t script;
        bool made;
        int tile_after;
        // Type expected in the top byte of the object's sid, or -1 when the object must end up
        // without a script.
        int script_type;  // -1: none
        const char* log;
    };
    // The script argument counts from 1, and -1 asks for none. A bad number, 0 or 3, is logged but
    // the object is still made, just without a script. A pid of 0 or one with no prototype gives
    // no object at all. A door is scenery, yet its script gets the item type.
    const Case cases[] = {
        {"tile -1 is tile 0", kSampleMiscItemPid, -1, -1, true, 0, -1, nullptr},
        {"scenery gets the item type", kSampleDoorPid, 20100, 1, true, 20100, kScriptTypeItem, nullptr},
        {"critter", kSampleCritterPid, 20104, 2, true, 20104, kScriptTypeCritter, nullptr},
        {"script past the list", kSampleMiscItemPid, 20106, 3, true, 20106, -1, "create_object: no script 3"},
        {"script 0", kSampleMiscItemPid, 20106, 0, true, 20106, -1, "create_object: no script 0"},
        {"pid 0", 0, 20100, -1, false, -1, -1, "\nError: attempt to Create critter With PID of 0: "},
        {"no prototype", 0x000FFFFF, 20100, -1, false, -1, -1, nullptr},
    };
    for (const Case& c : cases) {
        DebugCapture log;
        Object* obj = scr_obj_deref(run1(0x80B7, {I(c.pid), I(c.tile), I(0), I(c.script)}));
        ASSERT_EQ(obj != nullptr, c.made) << c.what;
        if (c.log != nullptr) {
            EXPECT_TRUE(log.contains(c.log)) << c.what << log.text();
        }
        if (obj == nullptr) continue;
        // These objects come from the opcode and not from make, so they are registered by hand or
        // TearDown would miss them.
        made.push_back(obj);
        refs.push_back(scr_obj_ref(obj));
        EXPECT_EQ(obj->tile, c.tile_after) << c.what;
        if (c.script_type == -1) {
            EXPECT_EQ(obj->sid, -1) << c.what;
            continue;
        }
        ScriptRecord* record = nullptr;
        ASSERT_EQ(scr_ptr(obj->sid, &record), 0) << c.what;
        // The sid carries the script type in its top 8 bits, so shifting by 24 leaves the type
        // alone.
        EXPECT_EQ((obj->sid >> 24) & 0xFF, c.script_type) << c.what;
        // The record counts from 0 while the argument counts from 1: script 2 for the critter is
        // list index 1.
        EXPECT_EQ(record->list_index, c.script - 1) << c.what;
        // The link must hold both ways: the object names its record by sid, and the record names
        // the object by id and by self reference.
        EXPECT_EQ(record->owner_id, obj->id) << c.what;
        EXPECT_EQ(scr_obj_deref(record->self), obj) << c.what;
    }
}

TEST_F(ObjectOpcodes, DestroyingObjects) {
    // A map object is freed.
    Object* lying = make(kSampleMiscItemPid, kArtItems, 20100);
    // Taken before the call, since the pointer must not be used once the object is freed; the
    // reference can still be asked and reads as null.
    const int32_t lyingRef = scr_obj_ref(lying);
    run(0x80F4, {O(lying)});
    EXPECT_EQ(scr_obj_deref(lyingRef), nullptr);

    // The running script's own item in a backpack is hidden, not freed.
    Object* holder = make(kSampleCritterPid, kArtCritters, 20200);
    Object* pack = make(kSampleContainerPid, kArtItems);
    Object* self = make(kSampleMiscItemPid, kArtItems);
    // The item sits in a pack that a critter carries, so its direct owner is the pack and not the
    // critter at the top.
    ASSERT_EQ(hold(pack, self, 1), 0);
    ASSERT_EQ(hold(holder, pack, 1), 0);
    // The second step would leave 7 if it ran, being asked for a value from 7 to 7. It is there to
    // show whether the program went on after destroying its own object.
    ScriptProgram* p = harness.run_steps({{0x80F4, {O(self)}, 0}, {0x80B4, {I(7), I(7)}, 1}}, true,
                                         [&](ScriptRecord* r) { r->self = scr_obj_ref(self); });
    // Entries in refs follow the make calls: lying, holder, pack, self, so index 3 is self. It
    // must still resolve, because the object outlives the call.
    ASSERT_EQ(scr_obj_deref(refs[3]), self);
    // The program must stop by halting; a blocked flag would mean it was left waiting instead.
    EXPECT_NE(p->flags & kProgramHalted, 0);
    EXPECT_EQ(p->flags & kProgramBlocked, 0);
    EXPECT_EQ(harness.result(p, 1), 0);  // nothing ran after
    EXPECT_EQ(self->owner, nullptr);
    EXPECT_EQ(self->tile, 1);
    EXPECT_EQ(self->elevation, 0);
    // Hidden and kept out of saves, the object is gone as far as the game shows, while its memory
    // stays valid for the running script.
    EXPECT_EQ(self->flags & (OBJECT_HIDDEN | OBJECT_NO_SAVE), OBJECT_HIDDEN | OBJECT_NO_SAVE);
    EXPECT_EQ(self->sid, -1);
    EXPECT_EQ(pack->inventory.length, 0);

    DebugCapture log;
    run(0x80F4, {I(0)});
    EXPECT_TRUE(log.contains("op_destroy_object: obj is NULL"));
}

TEST_F(ObjectOpcodes, DestroyingPartOfAStack) {
    Object* holder = make(kSampleCritterPid, kArtCritters, 20200);
    Object* stack = make(kSampleMiscItemPid, kArtItems);
    ASSERT_EQ(hold(holder, stack, 5), 0);
    struct Case {
        int32_t count;
        int32_t removed;
        int left;
    };
    // The cases run in order on one stack of 5. Zero and negative counts take nothing, 2 leaves 3,
    // and 10 takes only the 3 that remain, so the order of the rows matters.
    const Case cases[] = {{0, 0, 5}, {-3, 0, 5}, {INT_MIN, 0, 5}, {2, 2, 3}, {10, 3, 0}};
    for (const Case& c : cases) {
        // Looked up again for each case, so the test does not depend on which object stands for
        // the stack after part of it was destroyed.
        Object* head = holder->inventory.length > 0 ? holder->inventory.items[0].item : nullptr;
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(run1(0x8144, {O(head), I(c.count)}), c.removed) << c.count;
        EXPECT_EQ(item_count_pid_deep(holder, kSampleMiscItemPid), c.left) << c.count;
    }
    // Not held: destroyed outright, 0.
    Object* lying = make(kSampleMiscItemPid, kArtItems, 20100);
    const int32_t ref = scr_obj_ref(lying);
    // The result counts pieces taken from a holder, so it is 0 here even though the object itself
    // is gone.
    EXPECT_EQ(run1(0x8144, {O(lying), I(4)}), 0);
    EXPECT_EQ(scr_obj_deref(ref), nullptr);
    DebugCapture log;
    EXPECT_EQ(run1(0x8144, {I(0), I(4)}), 0);
    EXPECT_TRUE(log.contains("op_destroy_mult_objs: obj is NULL"));
}

TEST_F(ObjectOpcodes, MovingAndHiding) {
    Object* critter = make(kSampleCritterPid, kArtCritters, 20100);
    EXPECT_EQ(run1(0x80B6, {O(critter), I(20110), I(0)}), 0);
    EXPECT_EQ(critter->tile, 20110);
    EXPECT_EQ(run1(0x80B6, {I(0), I(20110), I(0)}), -1);
    EXPECT_EQ(run1(0x80FF, {I(0), I(20110), I(0)}), -1);
    // Placement on a taken hex finds another one.
    Object* mover = make(kSampleCritterPid, kArtCritters, 20400);
    // The first critter was moved to 20110 above and blocks that hex. The call still succeeds, but
    // the mover has to land on some other valid tile.
    EXPECT_EQ(run1(0x80FF, {O(mover), I(20110), I(0)}), 0);
    EXPECT_NE(mover->tile, 20110);
    EXPECT_NE(mover->tile, -1);

    // The argument works the other way round from the opcode's name in the log: 1 hides and 0
    // shows. Hiding also sets the no-block flag, so an unseen object is not in the way, and
    // showing clears both.
    run(0x80E3, {O(critter), I(1)});
    EXPECT_NE(critter->flags & OBJECT_HIDDEN, 0);
    EXPECT_NE(critter->flags & OBJECT_NO_BLOCK, 0);
    run(0x80E3, {O(critter), I(0)});
    EXPECT_EQ(critter->flags & (OBJECT_HIDDEN | OBJECT_NO_BLOCK), 0);
    DebugCapture log;
    run(0x80E3, {I(0), I(1)});
    EXPECT_TRUE(log.contains("op_set_obj_visibility: obj is NULL"));
}

TEST_F(ObjectOpcodes, LocksAndDoors) {
    Object* door = make(kSampleDoorPid, kArtScenery, 20100);
    run(0x812E, {O(door)});
    EXPECT_EQ(run1(0x812D, {O(door)}), 1);
    run(0x812F, {O(door)});
    EXPECT_EQ(run1(0x812D, {O(door)}), 0);
    EXPECT_EQ(run1(0x8130, {O(door)}), 0);
    run(0x814D, {O(door)});
    EXPECT_NE(door->data.door.open_flags & kLockJammed, 0);
    struct Case {
        int32_t opcode;
        const char* line;
        // Number of values the opcode leaves. Queries leave 1, which must be 0 for a null object;
        // actions leave none, so there is nothing to read back.
        int results;
    };
    const Case nulls[] = {
        {0x812D, "op_obj_is_locked: obj is NULL", 1}, {0x812E, "op_obj_lock: obj is NULL", 0},
        {0x812F, "op_obj_unlock: obj is NULL", 0},    {0x8130, "op_obj_is_open: obj is NULL", 1},
        {0x8131, "op_obj_open: obj is NULL", 0},      {0x8132, "op_obj_close: obj is NULL", 0},
    };
    for (const Case& c : nulls) {
        DebugCapture log;
        ScriptProgram* p = run(c.opcode, {I(0)}, c.results);
        if (c.results == 1) {
            EXPECT_EQ(harness.result(p), 0);
        }
        EXPECT_TRUE(log.contains(c.line)) << c.line;
    }
    DebugCapture log;
    run(0x814D, {I(0)});
    // Jamming a null object is ignored without a log line, so it is checked apart from the table.
    EXPECT_EQ(log.text().find("Script Error"), std::string::npos);
}

TEST_F(ObjectOpcodes, SeeingAndHearing) {
    Object* viewer = make(kSampleCritterPid, kArtCritters, 20100);
    Object* target = make(kSampleCritterPid, kArtCritters, 20104);
    EXPECT_EQ(run1(0x80DC, {O(viewer), O(target)}), 1);
    EXPECT_EQ(run1(0x80F5, {O(viewer), O(target)}), 1);
    // Something standing on the line hides the target.
    Object* between = make(kSampleCritterPid, kArtCritters, 20102);
    EXPECT_EQ(run1(0x80DC, {O(viewer), O(target)}), 0);
    // Moving the critter away brings the sight back, which shows that it was the cause and not the
    // distance between the two.
    obj_move_to_tile(between, 30000, 0, nullptr);
    EXPECT_EQ(run1(0x80DC, {O(viewer), O(target)}), 1);
    // Another elevation is out of earshot.
    obj_move_to_tile(target, 20104, 1, nullptr);
    EXPECT_EQ(run1(0x80F5, {O(viewer), O(target)}), 0);

    DebugCapture log;
    EXPECT_EQ(run1(0x80F5, {O(viewer), I(0)}), 0);
    EXPECT_EQ(log.text().find("Script Error"), std::string::npos);
    EXPECT_EQ(run1(0x80DC, {I(0), O(target)}), 0);
    EXPECT_TRUE(log.contains("op_obj_can_see_obj: obj is NULL"));
}

// ---------------------------------------------------------------- the map

class MapOpcodes : public ObjectOpcodes {
  protected:
    void SetUp() override {
        ObjectOpcodes::SetUp();
        ambient = light_ambient_level();
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
    }
    void TearDown() override {
        light_ambient_set(ambient, false);
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
        ObjectOpcodes::TearDown();
    }
    int32_t ambient = 0;
};

TEST_F(MapOpcodes, LightLevels) {
    // Below 50 the level is 16384 + p * 24576 / 100, so 49 gives 16384 + 12042 = 28426. Above 50
    // the base is 40960, so 51 gives 40960 + 12533 = 53493. Exactly 50 is 40960, and the results
    // stay within 16384 and 65536 however far out the input is.
    const int32_t cases[][2] = {{0, 16384}, {49, 28426}, {50, 40960}, {51, 53493}, {100, 65536},
                                {-100, 16384}, {INT_MAX, 65536}, {INT_MIN, 16384}};
    for (const auto& c : cases) {
        run(0x80E9, {I(c[0])});
        EXPECT_EQ(light_ambient_level(), c[1]) << c[0];
    }
}

TEST_F(MapOpcodes, StartPositions) {
    DebugCapture log;
    run(0x80A8, {I(104), I(101), I(0), I(4)});
    // A tile number is y * 200 + x, here 101 * 200 + 104 = 20304. The opcode takes x first, then
    // y, elevation and rotation.
    EXPECT_EQ(map_header()->entry_tile, 101 * 200 + 104) << log.text();
    EXPECT_EQ(map_header()->entry_elevation, 0);
    EXPECT_EQ(map_header()->entry_rotation, 4);
    EXPECT_EQ(tile_center_tile, 101 * 200 + 104);
    run(0x80A8, {I(104), I(101), I(7), I(4)});
    EXPECT_TRUE(log.contains(": op_set_map_start: map_set_elevation failed"));
    run(0x80A8, {I(200), I(INT_MAX), I(0), I(4)});
    EXPECT_TRUE(log.contains(": op_set_map_start: tile_set_center failed"));

    // The override moves and turns the player.
    run(0x80A9, {I(50), I(60), I(0), I(2)});
    EXPECT_TRUE(log.contains("OVERRIDE_MAP_START: x: 50, y: 60"));
    EXPECT_EQ(obj_dude->tile, 60 * 200 + 50);
    EXPECT_EQ(obj_dude->rotation, 2);
    // A bad elevation fails both moves: the player stays, the script runs on.
    ScriptProgram* p = harness.run_steps({{0x80A9, {I(51), I(60), I(9), I(2)}, 0}, {0x80B4, {I(7), I(7)}, 1}});
    EXPECT_EQ(p->flags & (kProgramError | kProgramBlocked), 0);
    EXPECT_EQ(harness.result(p, 1), 7);
    EXPECT_TRUE(log.contains("obj_move_to_tile failed in override_map_start!"));
    EXPECT_TRUE(log.contains("obj_move_to_tile RECOVERY Also failed!"));
    EXPECT_EQ(obj_dude->tile, 60 * 200 + 50);
    // Tile -1: nothing else, and the program is not left blocked.
    run(0x80A9, {I(-1), I(0), I(0), I(3)});
    EXPECT_EQ(obj_dude->rotation, 2);
}

TEST_F(MapOpcodes, LoadingMapsAndAreas) {
    run(0x80E4, {I(3), I(1)});
    EXPECT_EQ(map_pending_transition()->map, 3);
    // Only the map is chosen by this call; tile and elevation are left at -1.
    EXPECT_EQ(map_pending_transition()->tile, -1);
    EXPECT_EQ(map_pending_transition()->elevation, -1);
    *map_pending_transition() = MapTransition{0, 0, 0, 0};
    run(0x80E4, {I(-4), I(1)});
    run(0x80E4, {S("nosuchmap"), I(1)});
    // Map 0 is the value the transition was reset to, so 0 here means that neither the negative
    // number nor the unknown name asked for a map.
    EXPECT_EQ(map_pending_transition()->map, 0);

    // By name: the map table's name, letters in any case, an extension ignored.
    runner.writeFile("data\\maps.txt",
                     "[Map 000]\r\nlookup_name=Wood\r\nmap_name=wood\r\n\r\n"
                     "[Map 001]\r\nlookup_name=Cave\r\nmap_name=cave\r\n\r\n");
    // The table is read here, so the file has to be written before this call.
    ASSERT_EQ(wmMapInit(), 0);
    // Closes the world map when the test leaves the scope, also when a failed assertion returns
    // early.
    ScopeExit end_wm(wmMapExit);
    for (const char* name : {"cave", "CAVE.MAP", "Cave.map"}) {
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
        run(0x80E4, {S(name), I(5)});
        // Cave is entry 1 of the table. The reset at the top of each round makes sure the 1 was
        // set by this spelling and not by the one before.
        EXPECT_EQ(map_pending_transition()->map, 1) << name;
    }
    *map_pending_transition() = MapTransition{0, 0, 0, 0};
    // The whole name has to match: an extra letter after a known name must not find the map.
    run(0x80E4, {S("caves"), I(6)});
    EXPECT_EQ(map_pending_transition()->map, 0);

    DebugCapture log;
    run(0x80E5, {I(999), I(1), I(1)});
    EXPECT_TRUE(log.contains("op_wm_area_set_pos: follows"));
    EXPECT_TRUE(log.contains("Invalid Parameter!"));
    run(0x80E2, {I(-1), S("tune")});
    EXPECT_TRUE(log.contains("\nset_map_music: -1, tune"));
    // No result is compared here; run itself checks that none of the three kinds leaves the
    // program in error or blocked.
    for (int32_t kind : {0, 1, 2}) run(0x80B2, {I(kind), I(-1), I(-66)});
}

}  // namespace
