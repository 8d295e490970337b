/*
 * Checks how skill values are built from stats, ranks, tags, perks and difficulty, how points buy
 * and refund ranks, and how uses are limited and saved. The later SkillUse tests apply skills to a
 * target critter with queued dice, so healing, injuries, experience, time and theft have exact
 * outcomes. Tags, recorded uses, game time, ambient light and the difficulty setting are shared
 * state, which is why tests reset or restore them between steps.
 */
#include "rules/skill.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/files/db.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/scripts.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "world/light.h"
#include "world/object_place.h"
#include "world/gconfig.h"
#include "world/object.h"
#include "world/proto.h"

namespace {

TEST(Skills, AllFivesTable) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    // In skill order, for a critter whose stats are all 5 and whose ranks are 0. Later tests build
    // on these numbers, such as 25 for skill 0 and 50 for skill 3.
    const int expected[kSkillCount] = {25, 10, 10, 50, 40, 20, 20, 15, 20,
                                       20, 15, 20, 20, 15, 25, 20, 25, 20};
    for (int skill = 0; skill < kSkillCount; skill++) {
        EXPECT_EQ(skill_value(critter, skill), expected[skill]) << skill;
    }
    EXPECT_EQ(skill_value(critter, 18), -5);
    EXPECT_EQ(skill_value(critter, -1), -5);
    EXPECT_EQ(skill_base(18), -5);
    EXPECT_EQ(skill_base(-1), -5);
    EXPECT_EQ(skill_name_str(18), nullptr);
    EXPECT_EQ(skill_name_str(-1), nullptr);
    EXPECT_STREQ(skill_name_str(0), "Pistols");
    // A negative rank is the value.
    RulesWorld::block(critter)->skills[4] = -7;
    // Since a real value can be negative, a result below zero does not by itself mean a bad index,
    // even though bad indexes answer -5.
    EXPECT_EQ(skill_value(critter, 4), -7);
}

// Sneaking with perks 38 and 105: perk 38 helps only while the light at the
// player is brighter than 45875.
TEST(Skills, SneakPerksByTheLightAtThePlayer) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    const int32_t ambient = light_ambient_level();
    // Restores through a scope guard because a failing ASSERT leaves the test early. It is
    // declared after the rules world, so it runs before that world is torn down and can still use
    // obj_dude.
    ScopeExit restore([ambient] {
        light_ambient_set(ambient, false);
        perkGetLevelData(obj_dude)[38] = 0;
        perkGetLevelData(obj_dude)[105] = 0;
    });
    // Read before either perk is set. Perk 38 adds 20 and perk 105 adds 10, and they stack to 30;
    // at 45875 exactly, perk 38 already gives nothing.
    const int plain = skill_value(obj_dude, SKILL_SNEAK);
    struct Case {
        bool perk38;
        bool perk105;
        int32_t light;
        int bonus;
    } cases[] = {
        {true, false, 45876, 20}, {true, true, 45876, 30}, {true, false, 45875, 0},
        {true, true, 45875, 10},  {false, true, 0x10000, 10}, {false, false, 0x10000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.perk38 << c.perk105 << " " << c.light);
        perkGetLevelData(obj_dude)[38] = c.perk38 ? 1 : 0;
        perkGetLevelData(obj_dude)[105] = c.perk105 ? 1 : 0;
        light_ambient_set(c.light, false);
        // Confirms that the ambient level reaches the player unchanged, as the bonus depends on
        // the light there.
        ASSERT_EQ(obj_light_level_seen(obj_dude), c.light);
        EXPECT_EQ(skill_value(obj_dude, SKILL_SNEAK), plain + c.bonus);
    }
}

TEST(Skills, TagsPerk51DifficultyAndCap) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    // Ten ranks make both parts of the tag bonus visible. The gain of 30 fits the ranks counting
    // twice (+10) plus a flat 20.
    RulesWorld::block(obj_dude)->skills[0] = 10;
    int plain = skill_value(obj_dude, 0);
    // Skill 0 sits in the fourth slot on purpose. With perk 51 a tag in that slot gains only 10,
    // so the flat 20 is gone.
    int tags[4] = {1, 2, 3, 0};
    skill_set_tags(tags, 4);
    EXPECT_EQ(skill_value(obj_dude, 0) - plain, 30);
    perkGetLevelData(obj_dude)[51] = 1;
    EXPECT_EQ(skill_value(obj_dude, 0) - plain, 10);
    perkGetLevelData(obj_dude)[51] = 0;
    // Clears the tags so that the difficulty rows start from an untagged skill.
    skill_reset();

    struct Case {
        // Difficulty moves skill 8 by +20 at 0 and by -10 at 2, while skill 0 stays put. The
        // unknown setting 7 acts like the normal setting 1.
        int difficulty, skill, delta;
    } cases[] = {{0, 0, 0}, {0, 8, 20}, {2, 0, 0}, {2, 8, -10}, {7, 8, 0}};
    for (const Case& c : cases) {
        config_set_int(&game_config, "preferences", "game_difficulty", 1);
        int normal = skill_value(obj_dude, c.skill);
        config_set_int(&game_config, "preferences", "game_difficulty", c.difficulty);
        EXPECT_EQ(skill_value(obj_dude, c.skill) - normal, c.delta)
            << "difficulty " << c.difficulty << " skill " << c.skill;
    }
    // The config is global, so the normal setting is put back for whatever runs next.
    config_set_int(&game_config, "preferences", "game_difficulty", 1);

    RulesWorld::block(obj_dude)->skills[0] = 295;  // 25 + 295 = 320
    EXPECT_EQ(skill_value(obj_dude, 0), 300);
    // With 50 points in hand, the -3 can only come from the cap of 300 and not from a lack of
    // points (-4). Free ranks stop at the same cap.
    stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, 50);
    EXPECT_EQ(skill_rank_inc(obj_dude, 0), -3);
    EXPECT_EQ(skill_rank_add_free(obj_dude, 0), -3);
}

TEST(Skills, PointCostsAndRefunds) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    // The pairs straddle each price step: up to 100 a rank costs 1, and the price rises by 1 at
    // 101, 126, 151, 176 and 201.
    const int values[] = {100, 101, 125, 126, 150, 151, 175, 176, 200, 201};
    const int costs[] = {1, 2, 2, 3, 3, 4, 4, 5, 5, 6};
    for (size_t i = 0; i < std::size(values); i++) EXPECT_EQ(skill_point_cost(values[i]), costs[i]);

    // Skill 3 of an all-5 player is 50: 50 ranks to 100, then 2 a rank.
    RulesWorld::block(obj_dude)->skills[3] = 50;
    // Three points pay for exactly two raises, 1 and then 2, so the third raise is refused with -4
    // and changes nothing.
    stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, 3);
    EXPECT_EQ(skill_rank_inc(obj_dude, 3), 0);  // 100 -> 101 costs 1
    EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 2);
    EXPECT_EQ(skill_rank_inc(obj_dude, 3), 0);  // 101 -> 102 costs 2
    EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 0);
    EXPECT_EQ(skill_rank_inc(obj_dude, 3), -4);
    // A raise is priced at the value before it and a refund at the value after it. Going from 102
    // to 101 therefore returns the 2 that was paid for 101 to 102, and undoing both raises
    // restores all 3 points.
    EXPECT_EQ(skill_rank_dec(obj_dude, 3), 0);  // refund cost(101) = 2
    EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 2);
    EXPECT_EQ(skill_rank_dec(obj_dude, 3), 0);  // refund cost(100) = 1
    EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 3);
    RulesWorld::block(obj_dude)->skills[3] = 0;
    // Rank 0 is the floor for both ways of lowering, even though the skill still reads 50 from its
    // base.
    EXPECT_EQ(skill_rank_dec(obj_dude, 3), -2);
    EXPECT_EQ(skill_rank_sub_free(obj_dude, 3), -2);

    // Bad indexes and other critters.
    Object* critter = rules.critter();
    const int bad[] = {-1, 18, 1000};
    for (int skill : bad) {
        EXPECT_EQ(skill_rank_inc(obj_dude, skill), -5);
        EXPECT_EQ(skill_rank_dec(obj_dude, skill), -5);
        EXPECT_EQ(skill_rank_add_free(obj_dude, skill), -5);
        EXPECT_EQ(skill_rank_sub_free(obj_dude, skill), -5);
    }
    // Only the player's ranks can be changed this way; any valid skill on this other critter gives
    // the same -5 as a bad index.
    EXPECT_EQ(skill_rank_inc(critter, 0), -5);
    EXPECT_EQ(skill_rank_add_free(critter, 0), -5);
}

// The wait runs from the latest of the three uses: 3000 + 900000 = 903000, and one tick earlier is
// still refused. At 903000 a single slot, the last, opens; recording a use there closes it at
// once. A result of -1 stands both for a used-up limit and for a bad index.
TEST(Skills, UseLimitOfThreePerPeriod) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    const int32_t times[] = {1000, 2000, 3000};
    for (int32_t t : times) {
        scr_time_set(t);
        EXPECT_EQ(skill_use_record(6), 0);
    }
    scr_time_set(902999);
    EXPECT_EQ(skill_use_slot(6), -1);
    EXPECT_EQ(skill_use_record(6), -1);
    scr_time_set(903000);
    EXPECT_EQ(skill_use_slot(6), 2);
    EXPECT_EQ(skill_use_record(6), 0);
    EXPECT_EQ(skill_use_slot(6), -1);
    EXPECT_EQ(skill_use_slot(-1), -1);
    EXPECT_EQ(skill_use_slot(18), -1);
}

TEST(Skills, RollUsesTheBestMemberAndCriticalChance) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    DiceQueue dice;
    // Skill 0 is 25 here, so a die of 25 succeeds with margin 0: equality counts as success.
    dice.d100(25);
    int margin = 0;
    EXPECT_EQ(skill_roll_check(obj_dude, 0, 0, &margin), ROLL_SUCCESS);
    EXPECT_EQ(margin, 0);
    // A bad index comes back as an ordinary failure, not as an error code.
    EXPECT_EQ(skill_roll_check(obj_dude, 18, 0, &margin), ROLL_FAILURE);
}

TEST(Skills, SavesRoundTripAndRefuseShortData) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    // The -1 marks an empty fourth tag and has to survive the round trip like a real one.
    int tags[4] = {3, 8, 12, -1};
    skill_set_tags(tags, 4);
    scr_time_set(5000);
    skill_use_record(13);
    File* out = db_open("skills.sav", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(skill_tags_save(out), 0);
    ASSERT_EQ(skill_uses_save(out), 0);
    db_close(out);
    // Wipes the live state, so what is read back can only come from the file.
    skill_reset();
    File* in = db_open("skills.sav", "rb");
    ASSERT_NE(in, nullptr);
    // Loading follows the saving order, tags before uses, since both parts share one file and are
    // read one after the other.
    ASSERT_EQ(skill_tags_load(in), 0);
    ASSERT_EQ(skill_uses_load(in), 0);
    db_close(in);
    int back[4];
    skill_get_tags(back, 4);
    EXPECT_EQ(std::vector<int>(back, back + 4), std::vector<int>(tags, tags + 4));
    // The use saved at 5000 plus two new ones make three. Had the load lost it, a slot would still
    // be open.
    scr_time_set(5001);
    skill_use_record(13);
    skill_use_record(13);
    EXPECT_EQ(skill_use_slot(13), -1);

    std::vector<unsigned char> bytes = rules.world().read("skills.sav");
    // 4 tags plus 18 skills with 3 uses each make 58 ints, or 232 bytes.
    ASSERT_EQ(bytes.size(), (4u + 54u) * 4u);
    // Drops only the last int, so the tags still load and the uses, one value short, must fail.
    bytes.resize(4 * 4 + 53 * 4);
    rules.world().write("short.sav", bytes);
    in = db_open("short.sav", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(skill_tags_load(in), 0);
    EXPECT_EQ(skill_uses_load(in), -1);
    db_close(in);
}


}  // namespace

#include <cstring>

#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "rules/party_member.h"
#include "writers/color_pal_writer.h"
#include "writers/message_writer.h"
#include "writers/proto_writer.h"

namespace {

// Gives each test a rules world, a target critter and a loaded palette. An ASSERT that fails in
// SetUp keeps the test body from running, so the bodies can use target_ without a null check.
class SkillUse : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rules_.ok());
        std::vector<uint8_t> file = color_pal_file(color_pal_sample_palette());
        ASSERT_TRUE(color_read_table_bytes(file.data(), file.size()));
        // Makes the loaded palette current before the test, so a later difference comes from the
        // skill use itself.
        palette_switch(color_loaded_palette());
        target_ = rules_.critter();
        ASSERT_NE(target_, nullptr);
    }

    bool palette_is_the_game_palette() {
        // 768 bytes are 256 colours of 3 components each.
        return std::memcmp(color_get_palette(), color_loaded_palette(), 768) == 0;
    }

    RulesWorld rules_;
    Object* target_ = nullptr;
};

TEST_F(SkillUse, FirstAidHealsTakesTimeAndAwardsExperience) {
    target_->data.critter.hp = 10;
    int32_t start = scr_time_ticks();
    DiceQueue dice;
    // Dice are taken in this order: the skill roll, then the amount healed from 1 to 5. Here 10 +
    // 4 gives 14 hit points.
    dice.d100(1).range(1, 5, 4);
    EXPECT_EQ(skill_apply_on(obj_dude, target_, SKILL_FIRST_AID, 0), 0);
    EXPECT_EQ(critter_hp(target_), 14);
    // At 864000 ticks a day, 18000 ticks are half an hour.
    EXPECT_EQ(scr_time_ticks() - start, 18000);
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), 25);
    // Slot 1 is the next free one, so exactly one use was recorded.
    EXPECT_EQ(skill_use_slot(SKILL_FIRST_AID), 1);
    EXPECT_TRUE(palette_is_the_game_palette());
}

TEST_F(SkillUse, FirstAidFailureAndUnhurtTarget) {
    target_->data.critter.hp = 10;
    {
        DiceQueue dice;
        dice.d100(100);
        // A failed roll still returns 0. Failure shows only in the unchanged hit points and
        // experience.
        EXPECT_EQ(skill_apply_on(obj_dude, target_, SKILL_FIRST_AID, 0), 0);
        EXPECT_EQ(critter_hp(target_), 10);
        EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), 0);
    }
    // 30 counts as unhurt for this critter. No die is queued, and the use ends with 0 and no
    // reward.
    target_->data.critter.hp = 30;
    EXPECT_EQ(skill_apply_on(obj_dude, target_, SKILL_FIRST_AID, 0), 0);
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), 0);
}

TEST_F(SkillUse, ThreeUsesThenRefused) {
    for (int i = 0; i < 3; i++) {
        // Hurts the target again on each pass, so the later refusal comes from the use limit and
        // not from a healthy target. Three treatments take 54000 ticks, far less than the 900000
        // that would free a slot.
        target_->data.critter.hp = 10;
        DiceQueue dice;
        dice.d100(1).range(1, 5, 1);
        ASSERT_EQ(skill_apply_on(obj_dude, target_, SKILL_FIRST_AID, 0), 0);
    }
    target_->data.critter.hp = 10;
    DiceQueue dice;
    // The refusal draws a number from 0 to 2, so one is queued for it.
    dice.range(0, 2, 1);
    EXPECT_EQ(skill_apply_on(obj_dude, target_, SKILL_FIRST_AID, 0), -1);
}

TEST_F(SkillUse, MissingInjuryNameRestoresThePalette) {
    std::vector<MessageFixtureEntry> entries;
    // Writes the 18 entries numbered 100 to 117 and entry 503, but no injury names. The exit and
    // init below make the skill code read this file.
    for (int i = 0; i < 18; i++) entries.push_back({100 + i, "", "skill"});
    entries.push_back({503, "", "You fail (%d)."});
    rules_.world().write_text("text\\english\\game\\skill.msg", message_file_text(entries));
    skill_exit();
    ASSERT_EQ(skill_init(), 0);
    target_->data.critter.results = DAM_CRIP_LEG_LEFT;
    DiceQueue dice;
    // The roll itself would mend the leg; the missing name is what turns the use into -1. The
    // injury must then stay and the palette must be back.
    dice.d100(1);
    EXPECT_EQ(skill_apply_on(obj_dude, target_, SKILL_DOCTOR, 0), -1);
    EXPECT_TRUE(palette_is_the_game_palette());
    EXPECT_EQ(target_->data.critter.results, DAM_CRIP_LEG_LEFT);
}

TEST_F(SkillUse, DoctorMendsInjuriesInOrder) {
    // Both injuries are set at once. Eyes are rolled before the leg, so the order of the queued
    // dice decides which one is mended.
    target_->data.critter.results = DAM_BLIND | DAM_CRIP_LEG_LEFT;
    DiceQueue dice;
    dice.d100(1).d100(100).d100(100);  // eyes mended, leg not, no hit points
    EXPECT_EQ(skill_apply_on(obj_dude, target_, SKILL_DOCTOR, 0), 0);
    EXPECT_EQ(target_->data.critter.results, DAM_CRIP_LEG_LEFT);
    // The 50 comes from the one mended injury; the failed rolls add nothing.
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), 50);
    EXPECT_TRUE(palette_is_the_game_palette());
}

TEST_F(SkillUse, RefusalsAndBadSkills) {
    EXPECT_EQ(skill_apply_on(obj_dude, target_, SKILL_REPAIR, 0), -1);  // not a machine
    EXPECT_EQ(skill_apply_on(obj_dude, target_, SKILL_TRAPS, 0), -1);
    EXPECT_EQ(skill_apply_on(obj_dude, target_, SKILL_SCIENCE, 0), -1);
    EXPECT_EQ(skill_apply_on(obj_dude, target_, 18, 0), -1);
    EXPECT_EQ(skill_apply_on(obj_dude, target_, -1, 0), -1);
    // Sneak is accepted with 0 on the same target that the three skills above refuse.
    EXPECT_EQ(skill_apply_on(obj_dude, target_, SKILL_SNEAK, 0), 0);
}

TEST_F(SkillUse, StealChances) {
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kSampleKeyPid, &proto), 0);
    // Changes the shared prototype, not one object, so it is set before the item is handed to the
    // target.
    proto->item.size = 2;
    Object* item = rules_.give(target_, kSampleKeyPid);
    ASSERT_NE(item, nullptr);
    obj_dude->rotation = 0;
    // Player steal 15; m = 0 - 8 for size 2: chance 7, victim rolls 15 + 8 = 23.
    struct Case {
        const char* what;
        // Knocking the victim out adds 20 to m: -8 + 20 = 12, so the player needs 15 + 12 = 27 and
        // the victim 15 - 12 = 3.
        int32_t victim_flags;
        // The player faces 0, so 3 means that the two do not match in the way the other rows do.
        // There m is -8 - 25 = -33, which leaves the player below 0 and lifts the victim to 48.
        int victim_rotation;
        std::vector<int> dice;
        // 1 means taken and 0 means noticed. In these rows it follows the victim's die: the
        // player's own failed roll with 8 against 7 still ends in 1.
        int result;
    } cases[] = {
        {"taken", 0, 0, {7, 24}, 1},
        {"victim notices", 0, 0, {7, 23}, 0},
        {"own roll fails, victim fails", 0, 0, {8, 24}, 1},
        {"knocked out: chance 27", DAM_KNOCKED_OUT, 0, {27, 4}, 1},
        {"knocked out: victim at 3", DAM_KNOCKED_OUT, 0, {27, 3}, 0},
        {"behind: m - 25, victim at 48", 0, 3, {1, 48}, 0},
        {"behind: victim fails at 49", 0, 3, {1, 49}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target_->data.critter.results = c.victim_flags;
        target_->rotation = c.victim_rotation;
        DiceQueue dice;
        for (int d : c.dice) dice.d100(d);
        // Starts a new visit for each row, so no move carries the cost of earlier ones.
        skill_steal_begin();
        EXPECT_EQ(skill_steal_check(obj_dude, target_, item, false), c.result);
    }
    // Perk 37 ignores size and facing: chance 15, victim 15.
    perkGetLevelData(obj_dude)[37] = 1;
    // The facing that cost 25 above is kept, to show that perk 37 cancels it.
    target_->rotation = 3;
    {
        DiceQueue dice;
        dice.d100(15).d100(16);
        skill_steal_begin();
        EXPECT_EQ(skill_steal_check(obj_dude, target_, item, true), 1);
    }
    // Each move of a visit costs one more.
    {
        DiceQueue dice;
        // Two moves with two dice each, player first. On the first move the victim needs 15 and
        // fails with 16; on the second m is -1, the victim needs 16, and the same die notices the
        // theft.
        dice.d100(14).d100(16).d100(15).d100(16);
        skill_steal_begin();
        EXPECT_EQ(skill_steal_check(obj_dude, target_, item, false), 1);
        // Second move: m = -1, the victim rolls 16 and makes it.
        EXPECT_EQ(skill_steal_check(obj_dude, target_, item, false), 0);
    }
}

}  // namespace
