/*
 * Pins down the numeric rules for critter stats, player perks, stat rolls, experience and the
 * saved player stats. Each test builds its own RulesWorld and stops if it is not ok, because the
 * critter, obj_dude and the player stats come from that world. Values are then pushed through the
 * assign, gain or load calls and read back through stat_value, stat_pc_value or critter fields.
 * Many cases run in a loop over one shared object, so a loop body has to undo its change or rely
 * on a refused call leaving the state alone.
 */
#include "rules/stat.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/files/db.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/trait.h"
#include "script/scripts.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "world/object.h"
#include "world/proto.h"
#include "writers/proto_writer.h"

namespace {

TEST(Stats, AllFivesDeriveTheTable) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    ASSERT_NE(critter, nullptr);
    // The two arrays run in parallel: stats[i] must read expected[i] when the primaries are 5.
    // Stat 12, for example, reads 150.
    const int stats[] = {7, 8, 9, 11, 12, 13, 14, 15, 31, 32};
    const int expected[] = {30, 7, 5, 1, 150, 10, 1, 5, 10, 25};
    for (size_t i = 0; i < std::size(stats); i++) {
        EXPECT_EQ(stat_value(critter, stats[i]), expected[i]) << "stat " << stats[i];
    }
    // Stat numbers run from 0 to 37. A number on either side of that range, or a null critter,
    // reads as 0.
    EXPECT_EQ(stat_value(critter, 38), 0);
    EXPECT_EQ(stat_value(critter, -1), 0);
    EXPECT_EQ(stat_value(nullptr, 0), 0);
}

TEST(Stats, CarriedWeightCostsActionPoints) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kSampleKeyPid, &proto), 0);
    // With a weight of 1 per item, the stack count is also the carried weight in the cases below.
    proto->item.weight = 1;
    proto->item.common.extended_flags &= ~0x8000000;
    // The critter can carry 150. One pound over costs a point, and another is lost for each
    // further 40: 151 and 189 are 1 and 39 over and leave 7 - 1 = 6, while 190 is 40 over and
    // leaves 5.
    struct Case {
        int carried, action_points;
    } cases[] = {{150, 7}, {151, 6}, {189, 6}, {190, 5}};
    for (const Case& c : cases) {
        Object* stack = rules.give(critter, kSampleKeyPid, c.carried);
        EXPECT_EQ(stat_value(critter, STAT_MAX_ACTION_POINTS), c.action_points) << c.carried;
        // Emptying the inventory before destroying the stack keeps the critter from holding a dead
        // object, and lets the next case start from zero weight.
        critter->inventory.length = 0;
        obj_destroy(stack, nullptr);
    }
}

TEST(Stats, AssignRows) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    // The result tells why an assignment is refused: -1 for a derived stat, -2 below the minimum,
    // -3 above the maximum, -5 for a number that is no stat. The rows share one critter, so the
    // accepted ones, stat 33 = 40 and stat 0 = 8, stay in force for the checks after the loop.
    struct Case {
        int stat, value, result;
    } cases[] = {{7, 40, -1}, {32, 1, -1}, {33, 15, -2}, {33, 102, -3}, {33, 40, 0},
                 {-1, 5, -5}, {38, 5, -5}, {0, 0, -2},   {0, 11, -3},   {0, 8, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(stat_base_assign(critter, c.stat, c.value), c.result)
            << c.stat << " = " << c.value;
    }
    EXPECT_EQ(stat_value(critter, 33), 40);
    // Strength 8 rederived carry weight and melee damage.
    EXPECT_EQ(stat_value(critter, STAT_CARRY_WEIGHT), 225);
    EXPECT_EQ(stat_value(critter, STAT_MELEE_DAMAGE), 3);
    EXPECT_EQ(stat_bonus_assign(critter, 38, 1), -5);
    EXPECT_EQ(stat_bonus_assign(critter, -3, 1), -5);
}

TEST(Stats, AgeGrowsWithGameTime) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    // 315360000 is 365 * 24 * 60 * 60 * 10, a year of 365 days at ten ticks a second. One tick
    // short of it the age is still 25.
    scr_time_set(315360000 - 1);
    EXPECT_EQ(stat_value(critter, STAT_AGE), 25);
    scr_time_set(315360000);
    EXPECT_EQ(stat_value(critter, STAT_AGE), 26);
}

TEST(Stats, PlayerPerksAndTraitsLayer) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    // Each row gives one rank of a perk and the change it must make to one stat. Perk 78 has two
    // rows because it raises both 31 and 32.
    struct Case {
        int perk, stat, delta;
    } cases[] = {{84, 0, 1}, {85, 1, 1}, {86, 2, 1},  {87, 3, 1},  {88, 4, 1},  {89, 5, 1},
                 {90, 6, 1}, {108, 7, 2}, {111, 7, -4}, {74, 24, 5}, {75, 24, 10}, {76, 26, 5},
                 {77, 27, 10}, {78, 31, 10}, {78, 32, 10}};
    for (const Case& c : cases) {
        int before = stat_value(obj_dude, c.stat);
        // The pointer leads to the live ranks, so a write shows in the next stat_value call.
        // Clearing the rank at the end of the loop keeps one perk from adding to the next one's
        // delta.
        int32_t* row = perkGetLevelData(obj_dude);
        row[c.perk] = 1;
        EXPECT_EQ(stat_value(obj_dude, c.stat) - before, c.delta) << "perk " << c.perk;
        row[c.perk] = 0;
    }
    // Blindness costs 5 perception, clamped at the minimum.
    obj_dude->data.critter.results |= DAM_BLIND;
    EXPECT_EQ(stat_value(obj_dude, STAT_PERCEPTION), 1);
    obj_dude->data.critter.results = 0;
}

TEST(Stats, RollIsAD10NeverCritical) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    DiceQueue dice;
    // These rolls are used up in order by the three checks. Against a stat of 5, a roll of 5
    // succeeds with margin 0 and a roll of 6 fails with margin -1.
    dice.range(1, 10, 5).range(1, 10, 6).range(1, 10, 10);
    int margin = 0;
    EXPECT_EQ(stat_roll_check(obj_dude, 0, 0, &margin), ROLL_SUCCESS);
    EXPECT_EQ(margin, 0);
    EXPECT_EQ(stat_roll_check(obj_dude, 0, 0, &margin), ROLL_FAILURE);
    EXPECT_EQ(margin, -1);
    // The modifier is so large that adding it to the stat in plain int would overflow, yet the
    // check must still succeed. A null margin means the caller does not want it.
    EXPECT_EQ(stat_roll_check(obj_dude, 0, INT_MAX, nullptr), ROLL_SUCCESS);
}

TEST(Stats, TextsAndGrades) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    ASSERT_NE(stat_name_str(0), nullptr);
    EXPECT_STREQ(stat_name_str(37), "Radiation Level");
    EXPECT_EQ(stat_name_str(38), nullptr);
    EXPECT_EQ(stat_name_str(-1), nullptr);
    // Grades outside 1 to 10 are clamped to the nearest end instead of giving null as the name
    // lookups do.
    EXPECT_STREQ(stat_grade_text(0), stat_grade_text(1));
    EXPECT_STREQ(stat_grade_text(12), stat_grade_text(10));
    EXPECT_STREQ(stat_pc_name_str(1), "Level");
    EXPECT_EQ(stat_pc_name_str(5), nullptr);
    EXPECT_EQ(stat_pc_name_str(-1), nullptr);
    EXPECT_EQ(stat_pc_set(5, 1), -5);
    EXPECT_EQ(stat_pc_set(-1, 1), -5);
    EXPECT_EQ(stat_image_num(8), 75);
}

TEST(Experience, LevelsAndHitPoints) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    // Level n needs n * (n - 1) / 2 * 1000 points: 4 * 3 / 2 * 1000 = 6000. Level 99 is the last,
    // and asking for 100 gives -1.
    EXPECT_EQ(stat_exp_for_level(2), 1000);
    EXPECT_EQ(stat_exp_for_level(4), 6000);
    EXPECT_EQ(stat_exp_for_level(99), 4851000);
    EXPECT_EQ(stat_exp_for_level(100), -1);

    stat_pc_exp_gain(999);
    EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 1);
    stat_pc_exp_gain(1);
    EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 2);
    EXPECT_TRUE(critter_pc_flag_test(PC_FLAG_LEVEL_UP_PENDING));

    // A single grant from level 1 to 4: three levels of 2 + 5/2 = 4 hit points.
    stat_pc_defaults();
    // The block goes back to fives and hit points are set to 30, their maximum at that level, so
    // the gain below can be read off exactly.
    RulesWorld::reset_block(obj_dude, 5);
    obj_dude->data.critter.hp = 30;
    stat_pc_exp_gain(6000);
    EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 4);
    EXPECT_EQ(stat_bonus_value(obj_dude, STAT_MAX_HIT_POINTS), 12);
    EXPECT_EQ(stat_value(obj_dude, STAT_MAX_HIT_POINTS), 42);
    EXPECT_EQ(obj_dude->data.critter.hp, 42);

    // Lowering to 2999: level 2, two levels of hit points taken back.
    EXPECT_EQ(stat_pc_set(PC_STAT_EXPERIENCE, 2999), 0);
    EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 2);
    EXPECT_FALSE(critter_pc_flag_test(PC_FLAG_LEVEL_UP_PENDING));
    EXPECT_EQ(stat_bonus_value(obj_dude, STAT_MAX_HIT_POINTS), 4);
    EXPECT_EQ(obj_dude->data.critter.hp, 34);
}

TEST(Experience, TopLevelAndOverflow) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    // Both sides of the last threshold are tried, first by a gain and then by setting the total
    // directly.
    EXPECT_EQ(stat_pc_set(PC_STAT_EXPERIENCE, 4851000 - 1), 0);
    EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 98);
    stat_pc_exp_gain(1);
    EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 99);
    EXPECT_EQ(stat_pc_set(PC_STAT_EXPERIENCE, 4851000), 0);
    EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 99);
    // Huge grants clamp instead of wrapping; perk 50 adds 5% per rank.
    perkGetLevelData(obj_dude)[50] = 3;
    stat_pc_exp_gain(INT_MAX);
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), INT_MAX);
    // INT_MAX + INT_MIN is already -1 without the perk's share, so the total has to stop at 0.
    stat_pc_exp_apply(INT_MIN, false);
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), 0);
}

TEST(Stats, PlayerStatsSaveRoundTripAndTruncation) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, 7);
    stat_pc_set(PC_STAT_REPUTATION, -3);
    File* out = db_open("stats.sav", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(stat_save(out), 0);
    db_close(out);
    // Resetting between save and load makes sure the values checked below come from the file and
    // not from memory.
    stat_pc_defaults();
    File* in = db_open("stats.sav", "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(stat_load(in), 0);
    db_close(in);
    EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 7);
    EXPECT_EQ(stat_pc_value(PC_STAT_REPUTATION), -3);

    std::vector<unsigned char> bytes = rules.world().read("stats.sav");
    // The section is five values of four bytes. Cutting it to 10 bytes ends it in the middle of
    // the third.
    ASSERT_EQ(bytes.size(), 20u);
    bytes.resize(10);
    rules.world().write("short.sav", bytes);
    in = db_open("short.sav", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(stat_load(in), -1);
    db_close(in);
}

// A player stat outside its range (a level of 0 or 100, a reputation of 21)
// fails the section and changes nothing: the experience for the next level
// would overflow with such a level.
TEST(Stats, PlayerStatsOutsideTheirRangesAreRefused) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    // 3000 points make level 3, a state that differs from the defaults, so a load that resets or
    // partly applies the stats would show.
    stat_pc_set(PC_STAT_EXPERIENCE, 3000);
    ASSERT_EQ(stat_pc_value(PC_STAT_LEVEL), 3);
    File* out = db_open("stats.sav", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(stat_save(out), 0);
    db_close(out);
    const std::vector<unsigned char> saved = rules.world().read("stats.sav");
    ASSERT_EQ(saved.size(), 20u);
    struct Case {
        const char* name;
        int stat;
        int32_t value;
    };
    const Case cases[] = {
        {"level 0", PC_STAT_LEVEL, 0},
        {"level 100", PC_STAT_LEVEL, 100},
        {"level -1811939325", PC_STAT_LEVEL, -1811939325},
        {"negative experience", PC_STAT_EXPERIENCE, -1},
        {"reputation 21", PC_STAT_REPUTATION, 21},
        {"negative skill points", PC_STAT_UNSPENT_SKILL_POINTS, INT_MIN},
    };
    for (const Case& c : cases) {
        // Starting from the good bytes leaves a single bad field per case.
        std::vector<unsigned char> bytes = saved;
        for (int i = 0; i < 4; ++i) {
            // Values are stored high byte first at four times the stat's number, so 100 becomes 0,
            // 0, 0, 100. The cast to unsigned lets negative values be split the same way.
            bytes[4 * c.stat + i] = uint8_t(uint32_t(c.value) >> (24 - 8 * i));
        }
        rules.world().write("bad.sav", bytes);
        File* in = db_open("bad.sav", "rb");
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(stat_load(in), -1) << c.name;
        db_close(in);
        EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 3) << c.name;
        EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), 3000) << c.name;
        EXPECT_EQ(stat_pc_exp_next(), 6000) << c.name;
    }
}

}  // namespace
