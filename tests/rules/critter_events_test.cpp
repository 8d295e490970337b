/*
 * Checks what poison, radiation, knockouts and sneaking do to a critter over time, and when the
 * player may rest. The fixture builds a world for each test, notes the clock and empties the event
 * queue. A test then calls a change function or an event handler directly and reads the outcome
 * from the critter's fields and the queue. The tests don't advance the clock, so a due time is
 * compared with the start time plus a delay. Teardown resets the player's poison and radiation,
 * two player flags, the queue and the clock, which are shared through globals.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/files/db.h"
#include "platform/memory/memory.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/worldmap.h"
#include "script/scripts.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "world/anim.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/queue.h"

namespace {

class CritterEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rules.ok());
        start_ = scr_time_ticks();
        // An event left in the queue could come due first and falsify what queue_next_time()
        // reports.
        queue_clear();
        critter = rules.critter();
        ASSERT_NE(critter, nullptr);
    }
    void TearDown() override {
        // The get-up of a woken critter must not outlive the critter.
        anim_stop();
        queue_clear();
        obj_dude->data.critter.poison = 0;
        obj_dude->data.critter.radiation = 0;
        critter_pc_flag_clear(PC_FLAG_RAD_CHECK);
        critter_pc_flag_clear(PC_FLAG_SNEAKING);
        scr_time_set(start_);
    }
    // Moves the bonus by the gap between the wanted and the present value, so the base needn't be
    // known: a resistance of 20 that should be 25 gets 5 more bonus.
    static void set_bonus_to(Object* who, int stat, int value) {
        RulesWorld::block(who)->bonus_stats[stat] += value - stat_value(who, stat);
    }

    RulesWorld rules;
    Object* critter = nullptr;
    int32_t start_ = 0;
};

TEST_F(CritterEvents, PoisonGainsAndTicks) {
    set_bonus_to(obj_dude, STAT_POISON_RESISTANCE, 25);
    obj_dude->data.critter.poison = 10;
    // Resistance takes 10 * 25 / 100 = 2 off the gain in whole numbers, so 10 + 8 = 18.
    ASSERT_EQ(critter_poison_change(obj_dude, 10), 0);
    EXPECT_EQ(critter_poison_level(obj_dude), 18);
    EXPECT_EQ(queue_next_time(), static_cast<uint32_t>(start_ + 4150));
    EXPECT_EQ(critter_poison_change(critter, 5), -1) << "player only";

    // A tick at level 2 cures and still costs a hit point.
    obj_dude->data.critter.poison = 2;
    const int hp = critter_hp(obj_dude);
    // The handler is called by hand, so the tick queued by the first gain is still waiting. The
    // cure has to take it out of the queue.
    EXPECT_EQ(critter_poison_event(obj_dude, nullptr), 0);
    EXPECT_EQ(critter_poison_level(obj_dude), 0);
    EXPECT_EQ(critter_hp(obj_dude), hp - 1);
    EXPECT_FALSE(queue_find(obj_dude, EVENT_TYPE_POISON));
    // Nothing happens without poison.
    EXPECT_EQ(critter_poison_event(obj_dude, nullptr), 0);
    EXPECT_EQ(critter_hp(obj_dude), hp - 1);
    // Low hit points stop waiting.
    obj_dude->data.critter.poison = 30;
    obj_dude->data.critter.hp = 6;
    // Poison falls by 2 and the next tick is queued as usual; only the result differs, 1 here
    // against 0 for the ticks above.
    EXPECT_EQ(critter_poison_event(obj_dude, nullptr), 1);
    EXPECT_EQ(critter_poison_level(obj_dude), 28);
    EXPECT_TRUE(queue_find(obj_dude, EVENT_TYPE_POISON));
    // A loss below 0 ends the poison and its ticks.
    ASSERT_EQ(critter_poison_change(obj_dude, -50), 0);
    EXPECT_EQ(critter_poison_level(obj_dude), 0);
    EXPECT_FALSE(queue_find(obj_dude, EVENT_TYPE_POISON));
}

TEST_F(CritterEvents, RadiationCheckQueuesSickness) {
    // With a resistance of 10 the 650 would arrive as 585, short of the 600 that gives level 4.
    set_bonus_to(obj_dude, STAT_RADIATION_RESISTANCE, 0);
    ASSERT_EQ(critter_rads_change(obj_dude, 650), 0);
    EXPECT_TRUE(critter_pc_flag_test(PC_FLAG_RAD_CHECK));
    DiceQueue dice;
    // The rolls are listed in the order the check makes them: the first fails and raises the level
    // by one, the second sets the delay, 4 times 36000 ticks.
    dice.range(1, 10, 10).range(4, 18, 4);
    EXPECT_EQ(critter_check_rad_sickness(obj_dude), 0);
    EXPECT_FALSE(critter_pc_flag_test(PC_FLAG_RAD_CHECK));
    auto* event = static_cast<RadEffectEvent*>(queue_find_first(obj_dude, EVENT_TYPE_RADIATION));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->level, 5) << "600 gives 4, the failed roll 5";
    EXPECT_EQ(event->recovery, 0);
    EXPECT_EQ(queue_next_time(), static_cast<uint32_t>(start_ + 4 * 36000));
    // Without the pending bit nothing is checked.
    EXPECT_EQ(critter_check_rad_sickness(obj_dude), 0);
}

TEST_F(CritterEvents, SicknessLevelsComeAndGo) {
    // Primary stats of 8 leave room for the penalties of all six levels; a primary stat pushed
    // below 1 would kill the critter, as the end of this test shows.
    RulesWorld::reset_block(critter, 8);
    critter->data.critter.hp = stat_value(critter, STAT_MAX_HIT_POINTS);
    const int stats[] = {0, 1, 2, 3, 4, 5, STAT_HEALING_RATE};
    std::vector<int> before;
    for (int stat : stats) before.push_back(stat_bonus_value(critter, stat));
    const int hp = critter_hp(critter);
    for (int level = 1; level <= 6; level++) {
        RadEffectEvent apply{level, 0};
        EXPECT_EQ(critter_rads_event(critter, &apply), 1);
        EXPECT_TRUE(queue_find(critter, EVENT_TYPE_RADIATION)) << "its recovery is queued";
        RadEffectEvent recover{level, 1};
        EXPECT_EQ(critter_rads_event(critter, &recover), 1);
        // The recovery was just carried out by hand. Left in the queue, it would be carried out
        // again by the next level's sickness and lift the bonuses too far.
        queue_remove_this(critter, EVENT_TYPE_RADIATION);
        for (size_t i = 0; i < before.size(); i++) {
            EXPECT_EQ(stat_bonus_value(critter, stats[i]), before[i]) << "level " << level << " stat " << stats[i];
        }
        EXPECT_EQ(critter_hp(critter), hp) << level;
    }
    // Level 4 lowers strength by 2 and hit points by 5.
    const int strength = stat_value(critter, STAT_STRENGTH);
    RadEffectEvent four{4, 0};
    critter_rads_event(critter, &four);
    EXPECT_EQ(stat_value(critter, STAT_STRENGTH), strength - 2);
    EXPECT_EQ(critter_hp(critter), hp - 5);
    // A new sickness carries out a pending recovery first.
    RadEffectEvent two{2, 0};
    critter_rads_event(critter, &two);
    // The 2 points of level 4 are given back before level 2 takes 1. Stacked, the two would make
    // it 3.
    EXPECT_EQ(stat_value(critter, STAT_STRENGTH), strength - 1);
    // Bad levels from a file do nothing.
    RadEffectEvent bad{7, 0};
    EXPECT_EQ(critter_rads_event(critter, &bad), 0);

    // A primary stat below 1 kills.
    Object* weak = rules.critter();
    RadEffectEvent six{6, 0};
    critter_rads_event(weak, &six);
    EXPECT_NE(weak->data.critter.results & DAM_DEAD, 0);
}

TEST_F(CritterEvents, PairsRoundTrip) {
    int32_t pair[2] = {5, -1};
    File* out = db_open("pair.sav", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(critter_event_pair_write(out, pair), 0);
    db_close(out);
    // Each value is stored as four bytes, highest first, so 5 ends in the byte 5 and -1 is all
    // 0xFF.
    EXPECT_EQ(rules.world().read("pair.sav"),
              (std::vector<unsigned char>{0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF}));
    File* in = db_open("pair.sav", "rb");
    ASSERT_NE(in, nullptr);
    void* data = nullptr;
    ASSERT_EQ(critter_event_pair_read(in, &data), 0);
    EXPECT_EQ(static_cast<int32_t*>(data)[0], 5);
    EXPECT_EQ(static_cast<int32_t*>(data)[1], -1);
    mem_free(data);
    // The first read's memory belongs to the caller and is freed above. Starting from null shows
    // that a read at the end of the file leaves nothing to free.
    data = nullptr;
    EXPECT_EQ(critter_event_pair_read(in, &data), -1);
    EXPECT_EQ(data, nullptr);
    db_close(in);
}

TEST_F(CritterEvents, WakingAndSneaking) {
    critter->data.critter.results = DAM_KNOCKED_OUT;
    EXPECT_EQ(critter_wake_now(critter, nullptr), 1);
    EXPECT_EQ(critter->data.critter.results & (DAM_KNOCKED_OUT | DAM_KNOCKED_DOWN), 0);
    critter->data.critter.results = DAM_KNOCKED_OUT;
    EXPECT_EQ(critter_wake_event(critter, nullptr), 0);
    EXPECT_EQ(critter->data.critter.results & DAM_KNOCKED_OUT, 0);
    critter->data.critter.results = DAM_KNOCKED_OUT | DAM_DEAD;
    critter_wake_event(critter, nullptr);
    EXPECT_NE(critter->data.critter.results & DAM_KNOCKED_OUT, 0) << "the dead stay down";

    critter_pc_flag_set(PC_FLAG_SNEAKING);
    // No dice are fixed here, so the roll may go either way; a next roll is queued in both cases.
    EXPECT_EQ(critter_sneak_event(obj_dude, nullptr), 0);
    EXPECT_TRUE(queue_find(obj_dude, EVENT_TYPE_SNEAK));
    EXPECT_EQ(critter_sneak_event_end(obj_dude, nullptr), 1);
    EXPECT_FALSE(critter_pc_flag_test(PC_FLAG_SNEAKING));
    EXPECT_FALSE(queue_find(obj_dude, EVENT_TYPE_SNEAK));
}

// Starting to sneak rolls at once and queues the next roll: after 600 ticks
// when it went well, sooner the lower the skill when it did not. Starting
// again replaces the queued roll.
TEST_F(CritterEvents, StartingToSneakQueuesTheNextRoll) {
    struct Case {
        int die;
        int skill;  // sneak skill of the player
        uint32_t delay;
        bool well;
    } cases[] = {{1, 20, 600, true}, {100, 20, 600, false}, {100, 90, 400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        RulesWorld::block(obj_dude)->skills[8] = 0;
        // The ranks must be 0 before this line, since skill_value() counts them in. A player with
        // 20 untrained gets 70 ranks to reach 90.
        RulesWorld::block(obj_dude)->skills[8] = c.skill - skill_value(obj_dude, 8);
        critter_pc_flag_clear(PC_FLAG_SNEAKING);
        queue_clear();
        for (int start = 0; start < 2; ++start) {
            DiceQueue dice;
            dice.d100(c.die);
            // The flag is already set on the second pass, yet setting it rolls again, which uses
            // up that pass's die.
            critter_pc_flag_set(PC_FLAG_SNEAKING);
        }
        EXPECT_EQ(critter_is_sneaking_well(), c.well);
        EXPECT_EQ(queue_next_time(), static_cast<uint32_t>(start_) + c.delay);
        EXPECT_TRUE(queue_find(obj_dude, EVENT_TYPE_SNEAK));
        queue_remove_this(obj_dude, EVENT_TYPE_SNEAK);
        EXPECT_TRUE(queue_is_empty()) << "one roll queued";
    }
    RulesWorld::block(obj_dude)->skills[8] = 0;
}

TEST_F(CritterEvents, RestingNeedsNoEnemyAround) {
    ASSERT_EQ(obj_move_to_tile(obj_dude, 20100, 0, nullptr), 0);
    ASSERT_EQ(obj_move_to_tile(critter, 20110, 0, nullptr), 0);
    critter->data.critter.team = obj_dude->data.critter.team;
    EXPECT_TRUE(critter_can_rest_here());
    // Having been hit by the player makes the critter an enemy even on the same team.
    critter->data.critter.who_hit_me = obj_dude;
    EXPECT_FALSE(critter_can_rest_here());
    critter->data.critter.who_hit_me = nullptr;
    critter->data.critter.team = obj_dude->data.critter.team + 1;
    EXPECT_EQ(critter_can_rest_here(), wmMapCanRestHere(0)) << "strangers count unless the map allows";
    critter->data.critter.results |= DAM_DEAD;
    EXPECT_TRUE(critter_can_rest_here());
}

}  // namespace
