/*
 * Checks animation sequences: a test opens one with anim_begin, adds steps, closes it with
 * anim_end, and then drives it with a clock set by hand and anim_tick. The callbacks write their
 * names to g_calls, so the order of steps shows there. AnimTest resets the animation tables around
 * each test and covers slots, chained sequences, walks, runs, frame times and fidgets. The last
 * two tests set up their own surroundings, a script runner and a whole game session.
 */
#include "world/anim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/config.h"
#include "platform/host/host_clock.h"
#include "game/display.h"
#include "game/intface.h"
#include "rules/combat.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/party_member.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "platform/memory/memory.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "support/debug_capture.h"
#include "support/dice_queue.h"
#include "support/game_session.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "support/script_runner.h"
#include "world/art.h"
#include "world/door.h"
#include "world/gconfig.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"
#include "writers/art_sample.h"
#include "writers/proto_writer.h"

namespace {

int hex(int row, int column) { return row * kTileGridWidth + column; }

// What the step procedures saw, in order.
std::vector<std::string> g_calls;

// The result steers the sequence: 0 finishes the step, 1 in note_and_stay leaves it open, and -1
// in note_and_fail ends the whole sequence early.
int note_and_finish(void* name, Object*) {
    g_calls.push_back(static_cast<const char*>(name));
    return 0;
}
int note_and_stay(void* name, Object*) {
    g_calls.push_back(static_cast<const char*>(name));
    return 1;
}
int note_and_fail(void* name, Object*) {
    g_calls.push_back(static_cast<const char*>(name));
    return -1;
}

class AnimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        host_clock_set_manual(true);
        host_clock_set(100000);
        anim_init();
        g_calls.clear();
        saved_combat_ = combat_flags;
        saved_free_move_ = combat_free_move;
    }
    void TearDown() override {
        // Ends what a test left running while world_ and its objects still exist; members are
        // destroyed only after TearDown.
        anim_reset();
        combat_flags = saved_combat_;
        combat_free_move = saved_free_move_;
        host_clock_set_manual(false);
        g_calls.clear();
    }
    Object* critter(int tile) {
        Object* obj = world_.critter();
        EXPECT_NE(obj, nullptr);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        return obj;
    }
    // A running sequence that stays open: one plain callback that never
    // finishes.
    int open_sequence(int flags, Object* object = nullptr) {
        if (anim_begin(flags) == -1) return -1;
        // The step keeps this pointer after the function returns, as the sequence stays open, so
        // the name cannot be a local on the stack.
        static char name[] = "open";
        if (anim_reg_callback(name, object, note_and_stay, 0) == -1) return -1;
        return anim_end();
    }
    // Advances the clock and runs the ticker until the slide table is empty
    // (at most `ticks` times).
    void run(int ticks = 200) {
        for (int i = 0; i < ticks && anim_slide_count() > 0; ++i) {
            host_clock_advance(200);
            anim_tick();
        }
    }
    // The hexes the walker enters, in order, while the ticker runs.
    std::vector<int> trace(Object* walker, int ticks = 200) {
        std::vector<int> tiles;
        for (int i = 0; i < ticks && anim_slide_count() > 0; ++i) {
            host_clock_advance(200);
            const int before = walker->tile;
            anim_tick();
            // A tile change is noted once per tick; a tick that crossed two hexes would show only
            // the second.
            if (walker->tile != before) tiles.push_back(walker->tile);
        }
        return tiles;
    }
    int running_count() {
        int n = 0;
        for (int i = 0; i < kAnimSequenceMax; ++i) n += anim_sequence(i)->current != kAnimSlotFree;
        return n;
    }
    RulesWorld world_;
    int32_t saved_combat_ = 0;
    int32_t saved_free_move_ = 0;
};

TEST_F(AnimTest, SlotLimitsKeepTwelveForReservedRequests) {
    // Ordinary sequences take their whole share first. After that anim_begin(0) refuses although
    // slots are free, and only reserved requests can fill the rest.
    for (int i = 0; i < kAnimSequenceUnreservedMax; ++i) ASSERT_EQ(open_sequence(0), 0) << i;
    EXPECT_EQ(anim_begin(0), -1);
    for (int i = kAnimSequenceUnreservedMax; i < kAnimSequenceMax; ++i) {
        ASSERT_EQ(open_sequence(ANIM_BEGIN_RESERVED), 0) << i;
    }
    DebugCapture capture;
    EXPECT_EQ(anim_begin(ANIM_BEGIN_RESERVED), -1);
    EXPECT_TRUE(capture.contains("Unable to begin reserved animation!\n"));
    // An unreserved request failing says nothing.
    capture.clear();
    EXPECT_EQ(anim_begin(0), -1);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(running_count(), kAnimSequenceMax);
}

TEST_F(AnimTest, BuildingOneSequenceAtATime) {
    ASSERT_EQ(anim_begin(0), 0);
    const int first = anim_building_index();
    // A second begin must fail without touching the sequence that is being built, so the steps
    // after it still go to first.
    EXPECT_EQ(anim_begin(0), -1);
    EXPECT_EQ(anim_building_index(), first);
    static char name[] = "a";
    EXPECT_EQ(anim_reg_callback(name, nullptr, note_and_finish, 0), 0);
    EXPECT_EQ(anim_set_uninterruptible(1), 0);
    EXPECT_EQ(anim_end(), 0);
    // No tick has run: a callback that is due at the start is called inside anim_end.
    EXPECT_EQ(g_calls, std::vector<std::string>{"a"});
    // Nothing is being built now: adders and the end refuse.
    EXPECT_EQ(anim_reg_callback(name, nullptr, note_and_finish, 0), -1);
    EXPECT_EQ(anim_end(), -1);
    EXPECT_EQ(anim_set_uninterruptible(1), -1);
    // A null procedure abandons the build.
    ASSERT_EQ(anim_begin(0), 0);
    EXPECT_EQ(anim_reg_callback(name, nullptr, nullptr, 0), -1);
    EXPECT_EQ(anim_building_index(), -1);
    // 55 steps at most.
    ASSERT_EQ(anim_begin(0), 0);
    for (int i = 0; i < kAnimStepMax; ++i) ASSERT_EQ(anim_reg_callback(name, nullptr, note_and_stay, -1), 0);
    EXPECT_EQ(anim_reg_callback(name, nullptr, note_and_stay, -1), -1);
    EXPECT_EQ(anim_building_index(), -1);
}

TEST_F(AnimTest, ClaimsEndFidgetsButNotOrdinarySequences) {
    Object* walker = critter(hex(100, 100));
    // A fidget: interruptible, animating the critter.
    ASSERT_EQ(anim_begin(ANIM_BEGIN_INTERRUPTIBLE), 0);
    ASSERT_EQ(anim_reg_animate_forever(walker, kAnimStand, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    const int fidget = 0;
    ASSERT_NE(anim_sequence(fidget)->current, kAnimSlotFree);
    EXPECT_EQ(anim_busy(walker), 0);  // one step of anim 0 does not count
    // A walk ends it.
    ASSERT_EQ(anim_begin(0), 0);
    // The walk needs the critter for itself. It may end the fidget because that one was begun as
    // interruptible; the walk is not, so it survives the next request.
    ASSERT_EQ(anim_reg_move_to_tile(walker, hex(100, 104), 0, -1, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    EXPECT_EQ(anim_sequence(fidget)->current, kAnimSlotFree);
    // A second walk while the first runs is refused and abandoned.
    ASSERT_EQ(anim_begin(0), 0);
    EXPECT_EQ(anim_reg_move_to_tile(walker, hex(104, 100), 0, -1, 0), -1);
    EXPECT_EQ(anim_building_index(), -1);
    // anim_clear: -2 for an uninterruptible sequence, which goes on.
    ASSERT_EQ(anim_clear(walker), 0);
    EXPECT_EQ(anim_busy(walker), 0);
    ASSERT_EQ(anim_begin(0), 0);
    // This animation has no end of its own and, unlike standing, makes the critter busy, so the
    // sequence is still there for the two checks.
    ASSERT_EQ(anim_reg_animate_forever(walker, kAnimProneToStanding, 0), 0);
    ASSERT_EQ(anim_set_uninterruptible(1), 0);
    ASSERT_EQ(anim_end(), 0);
    EXPECT_EQ(anim_clear(walker), -2);
    EXPECT_EQ(anim_busy(walker), -1);
    anim_stop();
    EXPECT_EQ(anim_clear(walker), -1);
}

TEST_F(AnimTest, EarlyEndCallsOnlyTheAlwaysCallbacksAndDestroysOnce) {
    static char never[] = "plain never reached";
    static char always[] = "always";
    static char failing[] = "fails";
    Object* gone = critter(hex(90, 90));
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_reg_hide_and_destroy(gone), 0);
    // The failure comes at the second step. Of the callbacks after it, the plain one is skipped
    // and the always one still runs, so g_calls gets "fails" and then "always".
    ASSERT_EQ(anim_reg_callback(failing, nullptr, note_and_fail, -1), 0);
    ASSERT_EQ(anim_reg_callback(never, nullptr, note_and_finish, -1), 0);
    ASSERT_EQ(anim_reg_callback_always(always, gone, note_and_finish, -1), 0);
    ASSERT_EQ(anim_reg_play_sfx(nullptr, nullptr, -1), 0);  // no sound: kind 28
    ASSERT_EQ(anim_reg_hide_and_destroy(gone), 0);          // the same object twice
    ASSERT_EQ(anim_end(), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"fails", "always"}));
    EXPECT_EQ(running_count(), 0);
    // The object is gone from the map (destroyed once: the sanitizers would
    // catch a second free).
    EXPECT_EQ(obj_tile_list(hex(90, 90)), nullptr);
}

TEST_F(AnimTest, EmptySequenceEndsInsideAnimEndAlsoInCombat) {
    combat_flags |= COMBAT_RUNNING;
    ASSERT_EQ(anim_begin(0), 0);
    // Read before anim_end, since afterwards no sequence is being built and the index is lost.
    const int index = anim_building_index();
    ASSERT_EQ(anim_end(), 0);
    EXPECT_EQ(anim_sequence(index)->current, kAnimSlotFree);
    EXPECT_EQ(anim_sequence(index)->flags, 0);
}

TEST_F(AnimTest, ChainStartsAtItsStepAndEndsWithItsParent) {
    static char parent_first[] = "parent";
    static char chained[] = "chained";
    static char after[] = "after chain step";
    // The chain step comes after a step that stays open.
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_reg_callback(parent_first, nullptr, note_and_stay, 0), 0);
    // The delay of -1 makes the chain step wait for the step before it, which never finishes, so
    // the chained sequence is built while its parent is still short of it.
    ASSERT_EQ(anim_reg_chain_sequence(0, -1), 0);
    ASSERT_EQ(anim_reg_callback(after, nullptr, note_and_finish, -1), 0);
    const int parent = anim_building_index();
    ASSERT_EQ(anim_end(), 0);
    ASSERT_EQ(anim_begin(0), 0);
    // The chain step has set a slot aside, and the next anim_begin after it hands out that slot.
    // Until the parent reaches that step the sequence stays held, so its callback does not run in
    // anim_end.
    const int held = anim_building_index();
    ASSERT_EQ(anim_reg_callback_always(chained, nullptr, note_and_finish, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    EXPECT_NE(held, parent);
    EXPECT_NE(anim_sequence(held)->flags & ANIM_SEQ_HELD, 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"parent"});
    // Another sequence does not take the held slot.
    ASSERT_EQ(anim_begin(0), 0);
    EXPECT_NE(anim_building_index(), held);
    anim_abort_build();
    // The parent ends before its chain step: the held sequence ends with it
    // (its always-callback runs) and its slot is free.
    anim_clear(nullptr);
    // Clearing with null found the parent because its callbacks were registered without an object.
    // Its plain callback after the chain step is dropped.
    EXPECT_EQ(anim_sequence(parent)->current, kAnimSlotFree);
    EXPECT_EQ(anim_sequence(held)->current, kAnimSlotFree);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"parent", "chained"}));

    // Reached, the chain step starts the held sequence: it waits for the
    // parent's animation.
    g_calls.clear();
    Object* actor = critter(hex(100, 100));
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_reg_animate(actor, kAnimProneToStanding, 0), 0);
    ASSERT_EQ(anim_reg_chain_sequence(0, -1), 0);
    ASSERT_EQ(anim_end(), 0);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_reg_callback(chained, nullptr, note_and_finish, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    EXPECT_TRUE(g_calls.empty());
    run();
    EXPECT_EQ(g_calls, std::vector<std::string>{"chained"});
    EXPECT_EQ(running_count(), 0);

    // A chain step reached before its sequence was built fails its parent;
    // built afterwards, the chained sequence runs on its own.
    g_calls.clear();
    ASSERT_EQ(anim_begin(0), 0);
    // As the first step, with a delay of 0, the chain is reached inside anim_end, before the next
    // anim_begin can fill its slot. The parent fails there and its later callback is never called.
    ASSERT_EQ(anim_reg_chain_sequence(0, 0), 0);
    ASSERT_EQ(anim_reg_callback(after, nullptr, note_and_finish, -1), 0);
    ASSERT_EQ(anim_end(), 0);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_reg_callback(chained, nullptr, note_and_finish, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"chained"});
    EXPECT_EQ(running_count(), 0);
}

// Hexes along direction 2 from the walkers' start.
constexpr int kStart = 100 * kTileGridWidth + 100;
// Each step goes one row down in the same column: along(4) is row 104, column 100.
int along(int n) { return tile_step(kStart, 2, n); }

TEST_F(AnimTest, WalksEndBesideAnOccupiedGoalAndAtTheirCap) {
    struct Case {
        const char* name;
        int goal;
        int occupant;  // hex of a critter standing in the way, or -1
        int cap;
        bool to_object;  // walk to the occupant itself
        std::vector<int> entered;
    };
    // An occupied goal costs the last hex: with a critter on along(4) the walk ends on along(3).
    // Walking to an object ends one hex short in the same way, and a cap of 2 cuts a walk of 5
    // hexes to 2.
    const Case cases[] = {
        {"free goal", along(3), -1, -1, false, {along(1), along(2), along(3)}},
        {"occupied goal", along(4), along(4), -1, false, {along(1), along(2), along(3)}},
        {"adjacent occupied goal", along(1), along(1), -1, false, {}},
        {"capped", along(5), -1, 2, false, {along(1), along(2)}},
        {"to an object", along(3), along(3), -1, true, {along(1), along(2)}},
        {"to an adjacent object", along(1), along(1), -1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* walker = critter(kStart);
        Object* occupant = c.occupant != -1 ? critter(c.occupant) : nullptr;
        ASSERT_EQ(anim_begin(0), 0);
        if (c.to_object) {
            ASSERT_EQ(anim_reg_move_to_obj(walker, occupant, c.cap, 0), 0);
        } else {
            ASSERT_EQ(anim_reg_move_to_tile(walker, c.goal, 0, c.cap, 0), 0);
        }
        ASSERT_EQ(anim_end(), 0);
        if (c.entered.empty()) {
            // Nothing to walk: over inside anim_end.
            EXPECT_EQ(running_count(), 0);
        }
        EXPECT_EQ(trace(walker), c.entered);
        EXPECT_EQ(running_count(), 0);
        if (c.to_object) {
            // The walker turns to the object even when it was already beside it and did not move.
            EXPECT_EQ(walker->rotation, tile_direction_to(walker->tile, occupant->tile));
        }
        obj_destroy(walker, nullptr);
        if (occupant != nullptr) obj_destroy(occupant, nullptr);
    }
}

TEST_F(AnimTest, InCombatAWalkEndsWhenThePointsRunOut) {
    combat_flags |= COMBAT_RUNNING;
    struct Case {
        int ap;
        int free_move;
        int hexes;
        int ap_left;
        int free_left;
    };
    // Each hex costs one point and the free points go first. With 10 points, 1 free and 5 hexes,
    // the free one pays for the first hex and 4 points for the rest, leaving 6. In the other two
    // cases 3 points in all stop the walk after 3 of 5 hexes.
    const Case cases[] = {
        {3, 0, 3, 0, 0},
        {1, 2, 3, 0, 0},
        {10, 1, 5, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ap);
        Object* walker = critter(kStart);
        walker->data.critter.ap = c.ap;
        combat_free_move = c.free_move;
        ASSERT_EQ(anim_begin(0), 0);
        ASSERT_EQ(anim_reg_move_to_tile(walker, along(5), 0, -1, 0), 0);
        ASSERT_EQ(anim_end(), 0);
        const std::vector<int> entered = trace(walker);
        ASSERT_EQ(static_cast<int>(entered.size()), c.hexes);
        EXPECT_EQ(entered.back(), along(c.hexes));
        EXPECT_EQ(walker->data.critter.ap, c.ap_left);
        EXPECT_EQ(combat_free_move, c.free_left);
        EXPECT_EQ(running_count(), 0);
        obj_destroy(walker, nullptr);
    }
}

// A door is locked in the walker's way after it set out: it walks around,
// or stops where it is when the door shuts the only way in.
TEST_F(AnimTest, ALockedDoorOnTheWayMakesANewPathOrAStop) {
    for (bool on_goal : {false, true}) {
        SCOPED_TRACE(on_goal ? "door on the goal" : "door halfway");
        Object* walker = critter(kStart);
        ASSERT_EQ(anim_begin(0), 0);
        ASSERT_EQ(anim_reg_move_to_tile(walker, along(4), 0, -1, 0), 0);
        ASSERT_EQ(anim_end(), 0);
        // Lets the walk get under way before the door exists, so its path was made without it and
        // has to deal with the door on the way.
        host_clock_advance(200);
        anim_tick();
        const int door_hex = on_goal ? along(4) : along(2);
        Object* door = nullptr;
        ASSERT_EQ(obj_create(&door, art_fid_make(kArtScenery, 1, 0, 0, 0), kSampleDoorPid), 0);
        ASSERT_EQ(obj_move_to_tile(door, door_hex, 0, nullptr), 0);
        // A door that is only closed would not be enough, since critters can find a path through
        // one.
        ASSERT_EQ(obj_lock(door), 0);
        const std::vector<int> entered = trace(walker);
        EXPECT_FALSE(obj_is_open(door));
        for (int t : entered) EXPECT_NE(t, door_hex);
        // With the door halfway the detour still reaches the goal. With the door on the goal no
        // route is left, and the walker stands one hex before it.
        EXPECT_EQ(walker->tile, on_goal ? along(3) : along(4));
        EXPECT_EQ(running_count(), 0);
        obj_destroy(walker, nullptr);
        obj_destroy(door, nullptr);
    }
}

TEST_F(AnimTest, RunsFallBackToWalks) {
    Proto* heavy = world_.item_proto(0x00000010, kItemMisc);
    ASSERT_NE(heavy, nullptr);
    heavy->item.weight = 1000;
    struct Case {
        const char* name;
        void (*setup)(Object* runner, RulesWorld& world);
        bool player;
        int anim;
    };
    // A run is turned into a walk by a crippled leg, too much weight, missing run art, or sneaking
    // without the perk. The setup brings about one reason at a time, so each is seen to be enough.
    const Case cases[] = {
        {"fit", [](Object*, RulesWorld&) {}, false, kAnimRun},
        {"left leg crippled", [](Object* c, RulesWorld&) { c->data.critter.results |= 0x4; }, false, kAnimWalk},
        {"right leg crippled", [](Object* c, RulesWorld&) { c->data.critter.results |= 0x8; }, false, kAnimWalk},
        {"over the carry weight", [](Object* c, RulesWorld& w) { w.give(c, 0x00000010); }, false, kAnimWalk},
        {"no run art", [](Object* c, RulesWorld&) { c->fid = art_fid_make(kArtCritters, 1, 0, 0, 0); }, false,
         kAnimWalk},
        {"player", [](Object*, RulesWorld&) {}, true, kAnimRun},
        {"player sneaking", [](Object*, RulesWorld&) { critter_pc_flag_set(0); }, true, kAnimWalk},
        {"player sneaking with the perk",
         [](Object* c, RulesWorld&) {
             critter_pc_flag_set(0);
             perk_add_force(c, 15);
         },
         true, kAnimRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* runner = c.player ? obj_dude : critter(kStart);
        if (c.player) {
            runner->fid = art_fid_make(kArtCritters, 0, 0, 0, 0);
            ASSERT_EQ(obj_move_to_tile(runner, kStart, 0, nullptr), 0);
        }
        c.setup(runner, world_);
        ASSERT_EQ(anim_begin(0), 0);
        // Looks into the sequence while it is being built: the choice of walk or run is made when
        // the step is added, so it need never play.
        const AnimSequence* built = anim_sequence(anim_building_index());
        ASSERT_EQ(anim_reg_run_to_tile(runner, along(3), 0, -1, 0), 0);
        EXPECT_EQ(built->steps[0].anim, c.anim);
        anim_abort_build();
        if (c.player) {
            // The player is shared by the cases, so sneaking and the perk must be taken back; the
            // other runners are simply destroyed.
            critter_pc_flag_clear(0);
            perk_sub(runner, 15);
        } else {
            obj_destroy(runner, nullptr);
        }
    }
}

TEST_F(AnimTest, FrameTimesFollowTheArtAndTheCombatSpeed) {
    const Fid walk = art_fid_make(kArtCritters, 0, kAnimWalk, 0, 1);
    const Fid run = art_fid_make(kArtCritters, 0, kAnimRun, 0, 1);
    const Fid missing = art_fid_make(kArtCritters, 0, 60, 0, 1);
    // The second critter's walk with a rate of 0 in its frame file.
    world_.world().write("art\\critters\\nmcalmab.frm", art_sample_critter_anim(8, true, 0, 0x6C));
    const Fid zero_rate = art_fid_make(kArtCritters, 1, kAnimWalk, 0, 1);
    Object* other = critter(kStart);
    struct Case {
        const char* name;
        bool player;
        Fid fid;
        bool combat;
        int combat_speed;
        int player_speedup;
        int ms;
    };
    // The time is 1000 ms divided by the rate. In combat the speed is added to a walk's rate: 10 +
    // 10 = 20 gives 50 ms. A run stays at 50, and the player's walk gets the addition only with
    // player_speedup. Sums of 0 or less count as 1 per second: 10 - 10 and 10 - 30 both give 1000
    // ms.
    const Case cases[] = {
        {"walk at 10 fps", false, walk, false, 10, 0, 100},
        {"run at 20 fps", false, run, false, 10, 0, 50},
        {"no art: 10 fps", false, missing, false, 0, 0, 100},
        {"walk in combat", false, walk, true, 10, 0, 50},
        {"run in combat", false, run, true, 10, 0, 50},
        {"player walk in combat", true, walk, true, 10, 0, 100},
        {"player walk sped up", true, walk, true, 10, 1, 50},
        {"combat speed cancelling the rate", false, walk, true, -10, 0, 1000},
        {"combat speed below it", false, walk, true, -30, 0, 1000},
        {"rate 0 counts as 10", false, zero_rate, false, 0, 0, 100},
        {"rate 0 in combat", false, zero_rate, true, -10, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_set_int(&game_config, "preferences", "combat_speed", c.combat_speed);
        config_set_int(&game_config, "preferences", "player_speedup", c.player_speedup);
        combat_flags = c.combat ? (saved_combat_ | COMBAT_RUNNING) : (saved_combat_ & ~COMBAT_RUNNING);
        EXPECT_EQ(anim_frame_ms(c.player ? obj_dude : other, c.fid), c.ms);
    }
}

// The idle ticker waits 0..3 s plus k seconds, k = 20 / candidates within
// 1..7 (7 with none); the dice bounds check the number of candidates.
TEST_F(AnimTest, FidgetsComeSoonerTheMoreCrittersStand) {
    // The player stands off the screen and so is no candidate.
    ASSERT_EQ(obj_move_to_tile(obj_dude, 10 * kTileGridWidth + 10, 0, nullptr), 0);
    obj_dude->flags &= ~OBJECT_HIDDEN;
    const int centre = tile_center_tile;
    struct Case {
        int candidates;
        int k;
    };
    uint32_t t = 200000;
    // 20 / 3 is 6 in whole numbers; 20 / 50 is 0 and is raised to 1; with no candidates the wait
    // is the full 7.
    for (const Case& c : {Case{0, 7}, Case{3, 6}, Case{50, 1}}) {
        SCOPED_TRACE(c.candidates);
        std::vector<Object*> standing;
        // Starts eight rows above the centre, outside the radius, and takes hexes within 4 steps
        // as they come. Such a disc holds 1 + 6 + 12 + 18 + 24 = 61 hexes, enough for 50 critters.
        for (int tile = centre - 8 * kTileGridWidth; static_cast<int>(standing.size()) < c.candidates; ++tile) {
            if (tile_hex_distance(tile, centre) <= 4) standing.push_back(critter(tile));
        }
        auto tick_at = [&](uint32_t when) {
            host_clock_set(when);
            task_run_all();
            anim_idle_tick();
        };
        {
            DiceQueue dice;
            // The pick of a critter is rolled only when there are candidates; the delay is rolled
            // in any case. Its 0 makes the next wait exactly k seconds.
            if (c.candidates > 0) dice.range(0, c.candidates - 1, 0);
            dice.range(0, 3000, 0);
            tick_at(t);  // the last delay (at most 10 s) is over
        }
        EXPECT_EQ(running_count(), c.candidates > 0 ? 1 : 0) << "a fidget plays";
        anim_stop();
        // The wait must be exceeded, not just reached: with k = 6 nothing happens at 6000 ms, and
        // the tick at 6001 ms takes the next rolls.
        tick_at(t + static_cast<uint32_t>(c.k) * 1000);
        EXPECT_EQ(running_count(), 0) << "too early";
        {
            DiceQueue dice;
            if (c.candidates > 0) dice.range(0, c.candidates - 1, 0);
            dice.range(0, 3000, 0);
            tick_at(t + static_cast<uint32_t>(c.k) * 1000 + 1);
        }
        anim_stop();
        for (Object* obj : standing) obj_destroy(obj, nullptr);
        // 20 s is more than the longest wait of 3 + 7 s, so the first tick of the next round is
        // due.
        t += 20000;
    }
}

TEST_F(AnimTest, ASecondClickOnTheSameHexRuns) {
    obj_dude->fid = art_fid_make(kArtCritters, 0, 0, 0, 1);
    obj_dude->flags &= ~OBJECT_HIDDEN;
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_center_tile, 0, nullptr), 0);
    // The click goes where the pointer is: put it away from the player,
    // wherever an earlier test left it.
    int32_t old_x = 0;
    int32_t old_y = 0;
    mouse_read_position(&old_x, &old_y);
    // Also runs when an ASSERT leaves the test early, so the pointer is not left moved for later
    // tests.
    ScopeExit put_back([old_x, old_y] { mouse_move_to(old_x, old_y); });
    mouse_move_to(100, 100);
    int32_t x = 0;
    int32_t y = 0;
    mouse_read_position(&x, &y);
    // The hex under the pointer is the one a click goes to. It must be on the grid and not the
    // player's own, or there would be nothing to walk.
    const int clicked = tile_from_screen(x, y, 0);
    ASSERT_NE(clicked, -1);
    ASSERT_NE(clicked, obj_dude->tile);
    // The anim of the player's walk step in the sequence just started.
    auto first_anim = [] {
        for (int i = 0; i < kAnimSequenceMax; ++i) {
            const AnimSequence* s = anim_sequence(i);
            if (s->current != kAnimSlotFree && s->count > 0 && s->steps[0].object == obj_dude) {
                return s->steps[0].anim;
            }
        }
        return -1;
    };
    ASSERT_EQ(anim_dude_move(-1), 0);
    EXPECT_EQ(first_anim(), kAnimWalk);
    // Ends the walk before any tick has moved the player, so the next call has the same start and
    // the same goal; only the repetition makes it a run.
    anim_stop();
    ASSERT_EQ(anim_dude_move(-1), 0);
    EXPECT_EQ(first_anim(), kAnimRun);
    anim_stop();
    // Running on the same hex again keeps running; anim_dude_run always runs.
    ASSERT_EQ(anim_dude_run(-1), 0);
    EXPECT_EQ(first_anim(), kAnimRun);
    anim_stop();
    // In combat a budget of 0 moves nothing.
    combat_flags |= COMBAT_RUNNING;
    EXPECT_EQ(anim_dude_move(0), -1);
    EXPECT_EQ(running_count(), 0);
}

// A walk runs the spatial scripts of every hex it enters, once each, and
// none of a hex it never reaches.
std::vector<uint8_t> spatial_counter() {
    sasm::Assembler a = scriptProgram(4);
    a.procedure("spatial_p_proc", "spatial");
    // Adds one to global 1. Of the three pushed ones, the first and the last are the index for
    // fetch and store, the middle one is the amount.
    a.procBegin("spatial")
        .pushInt(1)
        .op(sasm::FetchGlobal)
        .pushInt(1)
        .op(sasm::Add)
        .pushInt(1)
        .op(sasm::StoreGlobal)
        .procEnd();
    return a.build();
}

TEST(AnimWalkScripts, EveryHexEnteredRunsItsSpatialScriptsOnce) {
    ScriptRunner runner("counter.int\n");
    ASSERT_TRUE(runner.started());
    runner.addProgram("counter", spatial_counter());
    host_clock_set_manual(true);
    host_clock_set(100000);
    anim_init();
    // This test has no AnimTest fixture, so it undoes the clock and the animations itself.
    // Declared after runner, the guard acts before the runner goes.
    ScopeExit end([] {
        anim_reset();
        host_clock_set_manual(false);
    });
    std::vector<int32_t> sids;
    // Four hexes get a script but the walk goes only to the third, so the last one shows that a
    // hex never reached runs nothing.
    for (int n = 1; n <= 4; ++n) {
        const int32_t sid = runner.record(kScriptTypeSpatial, 0);
        ASSERT_NE(sid, -1);
        runner.rec(sid)->tile_word = along(n);
        // With a radius of 0 the script answers only for its own hex, so a neighbouring step
        // cannot raise its count.
        runner.rec(sid)->radius = 0;
        sids.push_back(sid);
    }
    Object* walker = nullptr;
    ASSERT_EQ(obj_create(&walker, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
    ASSERT_EQ(obj_move_to_tile(walker, kStart, 0, nullptr), 0);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_reg_move_to_tile(walker, along(3), 0, -1, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    std::vector<int> entered;
    for (int i = 0; i < 200 && anim_slide_count() > 0; ++i) {
        host_clock_advance(200);
        const int before = walker->tile;
        anim_tick();
        if (walker->tile != before) entered.push_back(walker->tile);
    }
    EXPECT_EQ(entered, (std::vector<int>{along(1), along(2), along(3)}));
    for (int n = 0; n < 4; ++n) {
        const ScriptRecord* r = runner.rec(sids[static_cast<size_t>(n)]);
        ASSERT_NE(r, nullptr);
        const int32_t calls = r->program != nullptr ? programGlobal(r->program, 1) : 0;
        EXPECT_EQ(calls, n < 3 ? 1 : 0) << "hex " << n + 1;
    }
}

// In a running game: the monitor tells why a party member walks instead of
// running, and in combat Ctrl keeps the points of the current attack.
TEST(AnimInGame, OverloadedRunnersWalkWithAMessageAndCtrlKeepsTheAttacksPoints) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        display_reset();
        // 100 armours (weight 4 each) held by an owner, out of the lists.
        auto give_load = [](Object* owner) {
            Object* load = nullptr;
            EXPECT_EQ(obj_create(&load, -1, kSampleArmorPid), 0);
            ObjectListNode* prev = nullptr;
            // obj_create puts the armour on the object lists. An item in an inventory must not be
            // there as well, so its node is taken out and freed while the object stays.
            if (ObjectListNode* node = obj_find_node(load, &prev)) {
                obj_unlink_node(load, node, prev);
                mem_free(node);
            }
            EXPECT_EQ(item_add(owner, load, 100), 0);
            return load;
        };
        Object* load = give_load(obj_dude);
        Object* member = nullptr;
        ASSERT_EQ(obj_create(&member, art_fid_make(kArtCritters, 0, 0, 0, 0), kSamplePartyMemberPid), 0);
        ASSERT_EQ(obj_move_to_tile(member, tile_step(obj_dude->tile, 2, 2), obj_dude->elevation, nullptr), 0);
        ASSERT_EQ(partyMemberAdd(member), 0);
        give_load(member);
        for (Object* runner : {obj_dude, member}) {
            ASSERT_EQ(anim_begin(0), 0);
            const AnimSequence* built = anim_sequence(anim_building_index());
            ASSERT_EQ(anim_reg_run_to_tile(runner, tile_step(runner->tile, 1, 3), runner->elevation, -1, 0), 0);
            EXPECT_EQ(built->steps[0].anim, kAnimWalk);
            anim_abort_build();
        }
        // Both messages come from adding the step alone, since the sequences were abandoned before
        // they played.
        EXPECT_TRUE(GameSession::monitor_has("You carry too much to run."));
        EXPECT_TRUE(GameSession::monitor_has(std::string(critter_display_name(member)) + " carries too much to run."));
        // Taken out of the inventory before it is freed, or the player would still hold a freed
        // object.
        item_remove_count(obj_dude, load, 100);
        obj_free(load);
        partyMemberRemove(member);
        obj_destroy(member, nullptr);

        // Ctrl held in combat: a budget of just the attack's cost moves
        // nothing.
        int hit_mode = 0;
        int aimed = 0;
        ASSERT_EQ(intface_get_attack(&hit_mode, &aimed), 0);
        const int cost = item_hand_ap_cost(obj_dude, hit_mode, aimed != 0);
        ASSERT_GT(cost, 0);
        game.press(29);
        game.poll(2);
        const int32_t saved_combat = combat_flags;
        // The combat bit is set only around the call, so the polls that deliver the keys run
        // outside combat.
        combat_flags |= COMBAT_RUNNING;
        // With Ctrl held the attack's cost is taken off the budget: cost - cost leaves 0, and the
        // player does not move.
        EXPECT_EQ(anim_dude_run(cost), -1);
        combat_flags = saved_combat;
        game.release(29);
        game.poll(2);
        combat_flags |= COMBAT_RUNNING;
        EXPECT_EQ(anim_dude_run(cost), 0) << "without Ctrl the same budget walks";
        anim_stop();
        combat_flags = saved_combat;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

}  // namespace
