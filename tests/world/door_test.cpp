// Doors, containers and locks: opening and closing through the sequencer,
// cutting a sequence short, the doorway check, the lock and jam bits.
#include "world/door.h"

#include <gtest/gtest.h>

#include "platform/host/host_clock.h"
#include "rules/combat.h"
#include "support/rules_world.h"
#include "world/anim.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

// Hexes are numbered row by row, so neighbours in a row differ by one.
int hex(int row, int column) { return row * kTileGridWidth + column; }

// The three flags an open door carries together. Tests mask with this and compare with the whole
// value for open and with 0 for shut, so a door with only some of them set fails both ways.
constexpr int32_t kPass = OBJECT_NO_BLOCK | OBJECT_LIGHT_THRU | OBJECT_SHOOT_THRU;

// Gives each test a fresh world, a manual clock and a started sequencer. Animations move only when
// a test advances the clock and ticks, so the state between two frames can be inspected.
class DoorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        host_clock_set_manual(true);
        host_clock_set(100000);
        anim_init();
        saved_combat_ = combat_flags;
    }
    void TearDown() override {
        // The sequencer is emptied while world_ still exists, since members are destroyed after
        // TearDown. Sequences left running by a test therefore never outlast their objects.
        anim_reset();
        combat_flags = saved_combat_;
        host_clock_set_manual(false);
    }
    // A tile of -1 leaves the object off the map. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value, hence the null test before the move.
    Object* place(Fid fid, Pid pid, int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, fid, pid), 0);
        if (obj != nullptr && tile != -1) {
            EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        }
        return obj;
    }
    Object* door(int tile = hex(50, 50)) {
        return place(art_fid_make(kArtScenery, 1, 0, 0, 0), kSampleDoorPid, tile);
    }
    Object* chest(int tile = hex(60, 60)) {
        return place(art_fid_make(kArtItems, 1, 0, 0, 0), kSampleContainerPid, tile);
    }
    // Runs the animation ticker until no slide is left.
    void run(int ticks = 200) {
        // The tick limit ends the loop if a slide never finishes, so a stuck animation shows up as
        // a failed check afterwards instead of a hang. The default allows 200 ticks of 200 ms, 40
        // seconds on the manual clock.
        for (int i = 0; i < ticks && anim_slide_count() > 0; ++i) {
            host_clock_advance(200);
            anim_tick();
        }
    }
    RulesWorld world_;
    int32_t saved_combat_ = 0;
};

TEST_F(DoorTest, UsingADoorOpensAndClosesItThroughTheFrames) {
    Object* d = door();
    Object* user = world_.critter();
    ASSERT_EQ(d->frame, 0);
    EXPECT_FALSE(obj_is_open(d));
    EXPECT_NE(obj_blocker_at_tile(nullptr, d->tile, 0), nullptr);

    ASSERT_EQ(obj_use_door(user, d), 0);
    // The mark changes as soon as the sequence is started, before any frame has moved. It tells
    // where the door is heading, while the frame tells where it is now.
    EXPECT_NE(d->data.door.open_flags & kDoorOpenMark, 0);
    // A second use while it is opening is refused.
    EXPECT_EQ(obj_use_door(user, d), -1);
    run();
    EXPECT_EQ(d->frame, 3);
    EXPECT_TRUE(obj_is_open(d));
    EXPECT_EQ(d->flags & kPass, kPass);
    EXPECT_EQ(obj_blocker_at_tile(nullptr, d->tile, 0), nullptr);

    ASSERT_EQ(obj_use_door(user, d), 0);
    EXPECT_EQ(d->data.door.open_flags & kDoorOpenMark, 0);
    run();
    EXPECT_EQ(d->frame, 0);
    EXPECT_EQ(d->flags & kPass, 0);
    EXPECT_NE(obj_blocker_at_tile(nullptr, d->tile, 0), nullptr);
    // The offsets are back at 0 after a full opening and closing, so repeated use does not make
    // the door drift.
    EXPECT_EQ(d->x, 0);
    EXPECT_EQ(d->y, 0);
}

TEST_F(DoorTest, CutShortTheDoorEndsAsItsMarkSays) {
    Object* d = door();
    ASSERT_EQ(obj_use_door(world_.critter(), d), 0);
    // One tick leaves the opening unfinished. anim_stop must then jump to the last frame and set
    // the pass flags, because the mark already says open.
    host_clock_advance(200);
    anim_tick();
    anim_stop();
    EXPECT_EQ(d->frame, 3);
    EXPECT_EQ(d->flags & kPass, kPass);
    EXPECT_EQ(obj_blocker_at_tile(nullptr, d->tile, 0), nullptr);

    // Closing cut short before its first frame: shut and blocking.
    ASSERT_EQ(obj_close(d), 0);
    anim_stop();
    EXPECT_EQ(d->frame, 0);
    EXPECT_EQ(d->flags & kPass, 0);
}

TEST_F(DoorTest, SomethingInTheDoorwayKeepsItOpen) {
    Object* d = door();
    ASSERT_EQ(obj_open(d), 0);
    run();
    ASSERT_TRUE(obj_is_open(d));
    Object* standing = world_.critter();
    // The critter is put on the door's own hex after the opening has finished, so the refusal
    // comes from the doorway check and not from a running sequence.
    ASSERT_EQ(obj_move_to_tile(standing, d->tile, 0, nullptr), 0);
    EXPECT_EQ(obj_use_door(standing, d), -1);
    run();
    EXPECT_TRUE(obj_is_open(d));
    EXPECT_EQ(d->flags & kPass, kPass);
}

TEST_F(DoorTest, OpenAndCloseOnlyChangeWhatIsNotAsAsked) {
    Object* d = door();
    EXPECT_EQ(obj_close(d), 0);
    // anim_busy answers 0 for an object with no sequence and -1 for one that has one, which tells
    // "already as asked" apart from "started", as obj_close and obj_open return 0 in both cases.
    EXPECT_EQ(anim_busy(d), 0);  // nothing started
    ASSERT_EQ(obj_open(d), 0);
    EXPECT_EQ(anim_busy(d), -1);
    run();
    EXPECT_EQ(obj_open(d), 0);
    EXPECT_EQ(anim_busy(d), 0);
    EXPECT_EQ(d->frame, 3);
    EXPECT_EQ(obj_open(nullptr), -1);
    EXPECT_EQ(obj_close(nullptr), -1);
}

TEST_F(DoorTest, ScriptsOpenJammedButNotLockedDoors) {
    Object* d = door();
    ASSERT_EQ(obj_jam_lock(d), 0);
    // Toggling a jammed door succeeds and clears the jam bit on the way. A lock, tested below,
    // makes the same call return -1 and starts nothing.
    ASSERT_EQ(obj_toggle_open(d), 0);
    EXPECT_EQ(d->data.door.open_flags & kLockJammed, 0);
    run();
    EXPECT_TRUE(obj_is_open(d));

    Object* locked = door(hex(52, 52));
    ASSERT_EQ(obj_lock(locked), 0);
    EXPECT_EQ(obj_toggle_open(locked), -1);
    EXPECT_EQ(obj_open(locked), -1);
    EXPECT_EQ(anim_busy(locked), 0);
    // Neither a door nor a container.
    Object* wall = place(art_fid_make(kArtWalls, 1, 0, 0, 0), kSampleWallPid, hex(54, 54));
    EXPECT_EQ(obj_toggle_open(wall), -1);
    EXPECT_EQ(obj_toggle_open(nullptr), -1);
}

TEST_F(DoorTest, ALockedDoorStillOpensWhenUsed) {
    // Only its script or walkers keep a locked door shut.
    Object* d = door();
    ASSERT_EQ(obj_lock(d), 0);
    ASSERT_EQ(obj_use_door(world_.critter(), d), 0);
    run();
    EXPECT_TRUE(obj_is_open(d));
    // Using the door does not touch the lock bit, so a door can be open and locked at once.
    EXPECT_TRUE(obj_is_locked(d));
}

TEST_F(DoorTest, LockAndJamByKind) {
    // Expected return values for one object: lock is shared by obj_lock and obj_unlock, jam by
    // obj_jam_lock and obj_unjam_lock. Items and scenery take a lock, but only the door and the
    // container can be jammed.
    struct Case {
        const char* what;
        Object* obj;
        int lock;
        int jam;
    };
    Object* weapon = world_.loose(kSampleWeaponPid);
    const Case cases[] = {
        {"door", door(), 0, 0},
        {"container", chest(), 0, 0},
        {"weapon", weapon, 0, -1},
        {"stairs", place(art_fid_make(kArtScenery, 1, 0, 0, 0), kSampleStairsPid, hex(40, 40)), 0, -1},
        {"wall", place(art_fid_make(kArtWalls, 1, 0, 0, 0), kSampleWallPid, hex(41, 41)), -1, -1},
        {"critter", world_.critter(), -1, -1},
        {"none", nullptr, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t before = c.obj != nullptr ? c.obj->data.updated_flags : 0;
        EXPECT_EQ(obj_lock(c.obj), c.lock);
        EXPECT_EQ(obj_is_locked(c.obj), c.lock == 0);
        EXPECT_EQ(obj_jam_lock(c.obj), c.jam);
        EXPECT_EQ(obj_unjam_lock(c.obj), c.jam);
        EXPECT_EQ(obj_unlock(c.obj), c.lock);
        EXPECT_FALSE(obj_is_locked(c.obj));
        if (c.obj != nullptr) {
            // Setting and clearing both bits must give back the same word, so no other flag in it
            // is disturbed.
            EXPECT_EQ(c.obj->data.updated_flags, before);
        }
    }
    // An item keeps the bits in its first kind-data word.
    ASSERT_EQ(obj_lock(weapon), 0);
    EXPECT_EQ(weapon->data.item.updated_flags, kLockLocked);
    // The weapon is loose, not placed on a tile, and the test destroys it itself.
    obj_destroy(weapon, nullptr);
}

TEST_F(DoorTest, UnjammingAllKeepsTheLocks) {
    Object* a = door();
    Object* b = chest();
    ASSERT_EQ(obj_lock(a), 0);
    ASSERT_EQ(obj_jam_lock(a), 0);
    ASSERT_EQ(obj_jam_lock(b), 0);
    EXPECT_EQ(obj_unjam_all_locks(), 0);
    // Checks a door and a container, which keep the bit in different words of their kind data.
    EXPECT_EQ(a->data.door.open_flags & kLockJammed, 0);
    EXPECT_EQ(b->data.item.updated_flags & kLockJammed, 0);
    EXPECT_TRUE(obj_is_locked(a));
}

TEST_F(DoorTest, ContainersOpenAndShutWithoutAMark) {
    Object* c = chest();
    Object* user = world_.critter();
    ASSERT_EQ(obj_use_container(user, c), 0);
    run();
    EXPECT_EQ(c->frame, 2);
    EXPECT_EQ(c->data.item.charges, 0);  // word 15 untouched
    ASSERT_EQ(obj_use_container(user, c), 0);
    run();
    EXPECT_EQ(c->frame, 0);

    ASSERT_EQ(obj_lock(c), 0);
    // Unlike a door, a locked container refuses to be used, and no animation begins.
    EXPECT_EQ(obj_use_container(user, c), -1);
    EXPECT_EQ(anim_busy(c), 0);
    // Only containers.
    EXPECT_EQ(obj_use_container(user, door()), -1);
    Object* weapon = world_.loose(kSampleWeaponPid);
    EXPECT_EQ(obj_use_container(user, weapon), -1);
    obj_destroy(weapon, nullptr);
}

TEST_F(DoorTest, AWalkerOpensADoorOnItsWay) {
    // A straight line: the door stands on the only shortest path.
    const int start = hex(50, 50);
    Object* walker = world_.critter();
    ASSERT_EQ(obj_move_to_tile(walker, start, 0, nullptr), 0);
    // The door stands three steps along direction 1 and the goal is six steps along it, so the
    // walker has to pass through the door's hex.
    Object* d = door(tile_step(start, 1, 3));
    // The move is registered between anim_begin and anim_end; the ticks in run then carry it out.
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_reg_move_to_tile(walker, tile_step(start, 1, 6), 0, -1, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    // Walking six hexes and opening a door takes longer than a door alone, so the limit is
    // doubled.
    run(400);
    EXPECT_EQ(walker->tile, tile_step(start, 1, 6));
    EXPECT_TRUE(obj_is_open(d));
    EXPECT_EQ(d->flags & kPass, kPass);
}

}  // namespace
