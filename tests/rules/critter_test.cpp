#include "rules/critter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/main.h"
#include "platform/files/db.h"
#include "rules/stat.h"
#include "support/debug_capture.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "world/object.h"
#include "world/proto.h"

namespace {

TEST(Critters, HitPointsCapAndDeath) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    critter->data.critter.hp = 10;
    EXPECT_EQ(critter_hp_change(critter, 1000), 0);
    EXPECT_EQ(critter_hp(critter), 30);
    EXPECT_EQ(critter_hp_change(critter, INT32_MIN), 0);
    EXPECT_TRUE(critter_is_slain(critter));
    EXPECT_EQ(critter_hp(critter), 0);
    EXPECT_NE(critter->data.critter.results & DAM_DEAD, 0);
    EXPECT_NE(critter->flags & OBJECT_NO_BLOCK, 0);
    EXPECT_NE(critter->flags & OBJECT_FLAT, 0);
    EXPECT_EQ(critter->sid, -1);
    EXPECT_FALSE(critter_can_act(critter));
}

TEST(Critters, DeathAnimationOutOfRangeIsLogged) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    DebugCapture log;
    critter_kill(critter, 70, false);
    EXPECT_TRUE(log.contains("\nError: Critter Kill: death_frame out of range!"));
    int animation = (static_cast<uint32_t>(critter->fid) >> 16) & 0xFF;
    EXPECT_TRUE(animation == 63 || animation == 62) << animation;
    EXPECT_EQ(critter->frame, 0);
}

TEST(Critters, PlayerDeathAsksForTheMenu) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    int32_t saved = QuitRequest;
    critter_hp_change(obj_dude, -1000);
    EXPECT_EQ(QuitRequest, 2);
    QuitRequest = saved;
}

TEST(Critters, LegCostsAndConditions) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    struct Case {
        int32_t flags;
        int cost;
    } cases[] = {{0, 2}, {DAM_CRIP_LEG_LEFT, 8}, {DAM_CRIP_LEG_RIGHT, 8},
                 {DAM_CRIP_LEG_LEFT | DAM_CRIP_LEG_RIGHT, 16}, {DAM_CRIP_ARM_LEFT, 2}};
    for (const Case& c : cases) {
        critter->data.critter.results = c.flags;
        EXPECT_EQ(critter_leg_move_cost(critter, 2), c.cost) << c.flags;
        EXPECT_EQ(critter_has_injury(critter), c.flags != 0);
    }
    critter->data.critter.results = DAM_KNOCKED_DOWN;
    EXPECT_TRUE(critter_is_down(critter));
    critter->data.critter.results = DAM_LOSE_TURN;
    EXPECT_FALSE(critter_can_act(critter));
    critter->data.critter.combat_state = COMBAT_STATE_FLEEING;
    EXPECT_TRUE(critter_is_fleeing(critter));
    EXPECT_EQ(critter_kill_kind(nullptr), -1);
    EXPECT_EQ(critter_hp(nullptr), 0);
}

TEST(Critters, PlayerNameLimit) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    EXPECT_STREQ(critter_display_name(obj_dude), "None");
    EXPECT_EQ(critter_set_pc_name(std::string(32, 'a').c_str()), 0);
    EXPECT_EQ(critter_set_pc_name(std::string(33, 'b').c_str()), -1);
    EXPECT_STREQ(critter_display_name(obj_dude), std::string(32, 'a').c_str());
    critter_reset();
    EXPECT_STREQ(critter_get_pc_name(), "None");
}

TEST(Critters, PoisonAndRadiationArithmetic) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    EXPECT_EQ(critter_poison_change(critter, 10), -1);
    // Resistance 25 (endurance 5): a gain of 10 adds 8.
    obj_dude->data.critter.poison = 10;
    EXPECT_EQ(critter_poison_change(obj_dude, 10), 0);
    EXPECT_EQ(critter_poison_level(obj_dude), 18);
    EXPECT_EQ(critter_poison_change(obj_dude, -100), 0);
    EXPECT_EQ(critter_poison_level(obj_dude), 0);
    EXPECT_EQ(critter_poison_change(obj_dude, INT32_MAX), 0);
    EXPECT_GT(critter_poison_level(obj_dude), 0);
    // Radiation resistance 10: a gain of 10 adds 9 and asks for a check.
    critter_pc_flag_clear(PC_FLAG_RAD_CHECK);
    EXPECT_EQ(critter_rads_change(obj_dude, 10), 0);
    EXPECT_EQ(critter_rads_level(obj_dude), 9);
    EXPECT_TRUE(critter_pc_flag_test(PC_FLAG_RAD_CHECK));
    EXPECT_EQ(critter_rads_change(obj_dude, -50), 0);
    EXPECT_EQ(critter_rads_level(obj_dude), 0);
}

TEST(Critters, SneakIntervalsByThreshold) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    // Skill 8 of an all-5 player is 20; ranks raise it to each threshold a
    // failed roll can meet (a value of 100 or more never fails).
    struct Case {
        int value, ticks;
    } cases[] = {{99, 400}, {81, 400}, {80, 600}, {20, 600}};
    for (const Case& c : cases) {
        RulesWorld::block(obj_dude)->skills[8] = c.value - 20;
        DiceQueue dice;
        dice.d100(100);
        EXPECT_EQ(critter_sneak_roll(), c.ticks) << c.value;
        EXPECT_FALSE(critter_is_sneaking_well());
    }
    RulesWorld::block(obj_dude)->skills[8] = 0;
    DiceQueue dice;
    dice.d100(1);
    EXPECT_EQ(critter_sneak_roll(), 600);
    critter_pc_flag_clear(PC_FLAG_SNEAKING);
    EXPECT_FALSE(critter_is_sneaking_well());
}

TEST(Critters, SaveSectionsRoundTripAndTruncation) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    RulesWorld::block(obj_dude)->base_stats[3] = 8;
    RulesWorld::block(obj_dude)->damage_type = 4;
    critter_kill_count_inc(3);
    critter_kill_count_inc(3);
    EXPECT_EQ(critter_kill_count_inc(19), -1);
    EXPECT_EQ(critter_kill_count_inc(-1), -1);
    File* out = db_open("critter.sav", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(critter_save(out), 0);
    ASSERT_EQ(critter_kills_save(out), 0);
    db_close(out);
    RulesWorld::reset_block(obj_dude, 5);
    critter_reset();
    File* in = db_open("critter.sav", "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(critter_load(in), 0);
    ASSERT_EQ(critter_kills_load(in), 0);
    db_close(in);
    EXPECT_EQ(RulesWorld::block(obj_dude)->base_stats[3], 8);
    EXPECT_EQ(RulesWorld::block(obj_dude)->damage_type, 4);
    EXPECT_EQ(critter_kill_count(3), 2);
    EXPECT_EQ(critter_kill_count(19), 0);

    std::vector<unsigned char> bytes = rules.world().read("critter.sav");
    ASSERT_EQ(bytes.size(), (1u + 93u + 19u) * 4u);
    // Without the last block word the block still reads (damage type 0).
    std::vector<unsigned char> block(bytes.begin() + 4, bytes.begin() + 4 + 92 * 4);
    rules.world().write("block.sav", block);
    in = db_open("block.sav", "rb");
    ASSERT_NE(in, nullptr);
    CritterProtoData data{};
    data.damage_type = 9;
    EXPECT_EQ(critter_read_pc_block(in, &data), 0);
    EXPECT_EQ(data.damage_type, 0);
    EXPECT_EQ(data.base_stats[3], 8);
    db_close(in);
    // One word fewer fails.
    block.resize(91 * 4);
    rules.world().write("short.sav", block);
    in = db_open("short.sav", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(critter_read_pc_block(in, &data), -1);
    db_close(in);
}

}  // namespace
