/*
 * Runs the perk functions against a rules world that each test builds for itself, covering
 * requirements, rank rows, stat bonuses and answers for bad input. The tests write stats and skill
 * ranks straight into a critter's block, then add or remove perks and read ranks, bonuses,
 * experience or the log. Ranks live in rows of kPerkCount entries, with the player's row first, so
 * several tests compare row pointers as well as values.
 */
#include "rules/perk.h"

#include <gtest/gtest.h>

#include <vector>

#include "rules/party_member.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "support/debug_capture.h"
#include "support/rules_world.h"
#include "world/object.h"
#include "world/proto.h"

namespace {

// Clears the rank first so that skill_value gives the bare base, then stores the difference: a
// base of 25 and a wanted 80 give rank 55. The value must not lie below the base, because a
// negative rank is read as the skill value itself. The stats have to be final before the call,
// since the base is measured with them.
void set_rank(Object* critter, int skill, int value) {
    // Ranks until the skill reads value (per rank 1, no tags).
    RulesWorld::block(critter)->skills[skill] = 0;
    int base = skill_value(critter, skill);
    RulesWorld::block(critter)->skills[skill] = value - base;
}

TEST(Perks, RequirementTable) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    stat_pc_set(PC_STAT_LEVEL, 20);
    struct Case {
        const char* what;
        int perk;
        std::vector<std::pair<int, int>> skills;  // skill, value
        bool expected;
    } cases[] = {
        {"mode 2 needs both", 25, {{8, 80}, {3, 79}}, false},
        {"mode 2 with both", 25, {{8, 80}, {3, 80}}, true},
        {"mode 1 either, second only", 31, {{13, 39}, {12, 40}}, true},
        {"mode 1 either, neither", 31, {{13, 39}, {12, 39}}, false},
        {"mode 0 only the first", 38, {{8, 59}}, false},
        {"mode 0 met", 38, {{8, 60}}, true},
    };
    for (const auto& c : cases) {
        // Stats go in before the ranks, because set_rank measures each base with the stats in
        // force.
        RulesWorld::block(obj_dude)->base_stats[5] = 10;
        stat_derive_secondary(obj_dude);
        for (const auto& [skill, value] : c.skills) set_rank(obj_dude, skill, value);
        EXPECT_EQ(perk_can_add(obj_dude, c.perk), c.expected) << c.what;
        // Resets the block so that the ranks and the raised stat of one row cannot help the next
        // row pass.
        RulesWorld::reset_block(obj_dude, 5);
    }
    // Perk 35 needs strength below 9 (word -9).
    EXPECT_TRUE(perk_can_add(obj_dude, 35));
    // The limit is exclusive: strength 5 passed above, while 9 is already too much.
    RulesWorld::block(obj_dude)->base_stats[0] = 9;
    EXPECT_FALSE(perk_can_add(obj_dude, 35));
    // Level 310 perks: never for the player.
    RulesWorld::block(obj_dude)->base_stats[1] = 10;
    EXPECT_FALSE(perk_can_add(obj_dude, 36));
    // Effect perks and bad indexes never.
    EXPECT_FALSE(perk_can_add(obj_dude, 53));
    // One index past the table and one before it, so both ends of the range check are covered.
    EXPECT_FALSE(perk_can_add(obj_dude, 119));
    EXPECT_FALSE(perk_can_add(obj_dude, -1));
}

// The two pids differ by one, and the fixture's critter has to match a listed pid to get a rank
// row of its own. Perk 36, refused to a level 20 player with the same stat, is granted here.
TEST(Perks, MemberRowsSkipTheLevelTest) {
    RulesWorld rules("[Party Member 0]\r\nparty_member_pid=16777216\r\n"
                     "[Party Member 1]\r\nparty_member_pid=16777217\r\n");
    ASSERT_TRUE(rules.ok());
    Object* member = rules.critter();
    ASSERT_NE(member, nullptr);
    ASSERT_NE(RulesWorld::block(member), nullptr) << std::hex << member->pid;
    RulesWorld::block(member)->base_stats[1] = 10;
    EXPECT_TRUE(perk_can_add(member, 36));
    EXPECT_EQ(perk_add_checked(member, 36), 0);
    EXPECT_EQ(perk_get_rank(member, 36), 1);
    EXPECT_EQ(perk_get_rank(obj_dude, 36), 0);
    // The member's row starts exactly kPerkCount entries after the player's, so the rows form one
    // flat array.
    EXPECT_EQ(perkGetLevelData(member), perkGetLevelData(obj_dude) + kPerkCount);
}

// A critter outside the party list gets the player's own row back, not null, so a rank written
// through that pointer lands on the player. The log line is what tells the two cases apart.
TEST(Perks, NonMembersShareThePlayersRow) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    DebugCapture log;
    EXPECT_EQ(perkGetLevelData(critter), perkGetLevelData(obj_dude));
    EXPECT_TRUE(log.contains("\nError: perkGetLevelData: Can't find party member match!"));
}

// Forcing skips the requirements. Each rank of perk 62 adds 30 to bonus 31 and 3 to bonus 0, so
// two ranks read 60 and 6, and one removal leaves 30 and 3. Removing a perk that has no rank gives
// -1.
TEST(Perks, ForcedEffectPerkTwiceThenRemovedOnce) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    EXPECT_EQ(perk_add_force(obj_dude, 62), 0);
    EXPECT_EQ(perk_add_force(obj_dude, 62), 0);
    EXPECT_EQ(stat_bonus_value(obj_dude, 31), 60);
    EXPECT_EQ(stat_bonus_value(obj_dude, 0), 6);
    EXPECT_EQ(perk_sub(obj_dude, 62), 0);
    EXPECT_EQ(stat_bonus_value(obj_dude, 31), 30);
    EXPECT_EQ(stat_bonus_value(obj_dude, 0), 3);
    EXPECT_EQ(perk_get_rank(obj_dude, 62), 1);
    // A limited perk stops at its limit.
    EXPECT_EQ(perk_add_force(obj_dude, 0), 0);
    EXPECT_EQ(perk_add_force(obj_dude, 0), -1);
    EXPECT_EQ(perk_sub(obj_dude, 1), -1);
}

TEST(Perks, AddThenSubOverEveryPerkRestoresEveryBonus) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    std::vector<int> before;
    for (int stat = 0; stat < kStatSavedCount; stat++) before.push_back(stat_bonus_value(obj_dude, stat));
    for (int perk = 0; perk < kPerkCount; perk++) {
        // Perk 92 moves experience and level, so it has a test of its own below.
        if (perk == 92) continue;
        ASSERT_EQ(perk_add_force(obj_dude, perk), 0) << perk;
    }
    for (int perk = 0; perk < kPerkCount; perk++) {
        if (perk == 92) continue;
        ASSERT_EQ(perk_sub(obj_dude, perk), 0) << perk;
    }
    for (int stat = 0; stat < kStatSavedCount; stat++) {
        EXPECT_EQ(stat_bonus_value(obj_dude, stat), before[stat]) << stat;
    }
}

// Adding lifts experience from 1500 to 3000, which is level 3. Removing returns to 1500 and not to
// the start of level 2, so the earlier amount has to be kept somewhere between the two calls.
TEST(Perks, Perk92LandsOnTheNextLevel) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    stat_pc_set(PC_STAT_EXPERIENCE, 1500);
    ASSERT_EQ(stat_pc_value(PC_STAT_LEVEL), 2);
    EXPECT_EQ(perk_add_force(obj_dude, 92), 0);
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), 3000);
    EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 3);
    EXPECT_EQ(perk_sub(obj_dude, 92), 0);
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), 1500);
    EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 2);
}

TEST(Perks, BadIndexesAndNonCritters) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    EXPECT_EQ(perk_get_rank(obj_dude, 119), 0);
    EXPECT_EQ(perk_get_rank(obj_dude, -1), 0);
    EXPECT_EQ(perk_add_checked(obj_dude, -1), -1);
    EXPECT_EQ(perk_add_force(obj_dude, 119), -1);
    EXPECT_EQ(perk_sub(obj_dude, -7), -1);
    DebugCapture log;
    // These two calls return nothing to compare; getting past them with indexes 500 and -2 is the
    // check.
    perk_add_effect(obj_dude, 500);
    perk_remove_effect(obj_dude, -2);
    Object* item = nullptr;
    ASSERT_EQ(obj_create(&item, -1, 1), 0);
    perk_add_effect(item, 2);
    EXPECT_TRUE(log.contains("\nERROR: perk_add_effect: Was called on non-critter!"));
    EXPECT_EQ(perk_name_str(119), nullptr);
    EXPECT_STREQ(perk_name_str(0), "Measuring Look");
    EXPECT_EQ(perk_image_num(70), 136);
}

}  // namespace
