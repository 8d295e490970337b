#include "world/anim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/config.h"
#include "platform/host/host_clock.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "support/debug_capture.h"
#include "support/rules_world.h"
#include "world/gconfig.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

int hex(int row, int column) { return row * kTileGridWidth + column; }

// What the step procedures saw, in order.
std::vector<std::string> g_calls;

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
    EXPECT_EQ(anim_begin(0), -1);
    EXPECT_EQ(anim_building_index(), first);
    static char name[] = "a";
    EXPECT_EQ(anim_reg_callback(name, nullptr, note_and_finish, 0), 0);
    EXPECT_EQ(anim_set_uninterruptible(1), 0);
    EXPECT_EQ(anim_end(), 0);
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
    ASSERT_EQ(anim_reg_chain_sequence(0, -1), 0);
    ASSERT_EQ(anim_reg_callback(after, nullptr, note_and_finish, -1), 0);
    const int parent = anim_building_index();
    ASSERT_EQ(anim_end(), 0);
    ASSERT_EQ(anim_begin(0), 0);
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
    ASSERT_EQ(anim_reg_chain_sequence(0, 0), 0);
    ASSERT_EQ(anim_reg_callback(after, nullptr, note_and_finish, -1), 0);
    ASSERT_EQ(anim_end(), 0);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_reg_callback(chained, nullptr, note_and_finish, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"chained"});
    EXPECT_EQ(running_count(), 0);
}

}  // namespace
