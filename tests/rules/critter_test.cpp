/*
 * Checks the critter rules by calling them directly: hit points and death, injuries, the player's
 * name, poison, radiation and sneaking, and the files that hold the player. Each test first builds
 * its own world and goes on only if that worked. Rolls that matter are fixed with DiceQueue, and
 * DebugCapture shows which errors were logged. The player, the configuration, the quit request and
 * the editor's pool are globals, so tests that change the last three save and restore them. The
 * file tests write known bytes into the test world, load them, and then alter single values to see
 * them refused.
 */
#include "rules/critter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "game/main.h"
#include "platform/files/config.h"
#include "platform/memory/memory.h"
#include "platform/files/db.h"
#include "rules/item_drug.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/editor.h"
#include "support/debug_capture.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "support/view_world.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "writers/premade_sample.h"
#include "writers/proto_writer.h"

namespace {

TEST(Critters, HitPointsCapAndDeath) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    critter->data.critter.hp = 10;
    // The critter's maximum is 30, so 10 + 1000 stops there.
    EXPECT_EQ(critter_hp_change(critter, 1000), 0);
    EXPECT_EQ(critter_hp(critter), 30);
    // The most negative change there is: 30 plus INT32_MIN is -2147483618, which still fits in 32
    // bits, and the hit points are reported as 0.
    EXPECT_EQ(critter_hp_change(critter, INT32_MIN), 0);
    EXPECT_TRUE(critter_is_slain(critter));
    EXPECT_EQ(critter_hp(critter), 0);
    EXPECT_NE(critter->data.critter.results & DAM_DEAD, 0);
    // A body must neither block the way nor be drawn as if it stood.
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
    // The animation number sits in bits 16 to 23 of the fid: 0x003F0000 gives 63. Both fallback
    // poses are accepted.
    int animation = (static_cast<uint32_t>(critter->fid) >> 16) & 0xFF;
    EXPECT_TRUE(animation == 63 || animation == 62) << animation;
    EXPECT_EQ(critter->frame, 0);
}

// The death pose follows the violence setting: the bloodier deaths become
// plain falls at the lower settings.
TEST(Critters, TheDeathPoseFollowsTheViolenceSetting) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    int saved = 3;
    config_get_int(&game_config, "preferences", "violence_level", &saved);
    // Puts the setting back however the test ends, also after a failed ASSERT, because game_config
    // outlives the test.
    ScopeExit restore([saved] { config_set_int(&game_config, "preferences", "violence_level", saved); });
    struct Case {
        int violence;
        int death;
        int pose;
    } cases[] = {{0, 62, 48}, {3, 62, 62}};
    for (const Case& c : cases) {
        config_set_int(&game_config, "preferences", "violence_level", c.violence);
        // Each case needs a critter of its own, as the previous one is already dead.
        Object* critter = rules.critter();
        critter_kill(critter, c.death, false);
        EXPECT_EQ((static_cast<uint32_t>(critter->fid) >> 16) & 0xFF, static_cast<uint32_t>(c.pose))
            << "violence " << c.violence;
    }
}

// A dead critter's drugs wear off no more: their events go with it, while
// other events of it stay.
TEST(Critters, ADeathTakesTheDrugEventsAlong) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    queue_clear();
    // Declared after the world, so it is destroyed first and the queue is emptied while the
    // critter still exists.
    ScopeExit clear(queue_clear);
    Object* critter = rules.critter();
    // The queue takes this block over once queue_add() succeeds, so it comes from the game's
    // allocator and is not freed by the test.
    auto* drug = static_cast<DrugEvent*>(internal_malloc(static_cast<int32_t>(sizeof(DrugEvent))));
    ASSERT_NE(drug, nullptr);
    *drug = DrugEvent{};
    ASSERT_EQ(queue_add(600, critter, drug, EVENT_TYPE_DRUG), 0);
    // Same critter and same time as the drug event, so the type alone decides which of the two is
    // removed.
    ASSERT_EQ(queue_add(600, critter, nullptr, EVENT_TYPE_KNOCKOUT), 0);
    critter_kill(critter, -1, false);
    EXPECT_FALSE(queue_find(critter, EVENT_TYPE_DRUG));
    EXPECT_TRUE(queue_find(critter, EVENT_TYPE_KNOCKOUT));
}

// A premade character's last word is the character editor's pool of points
// for a new character; the player's skill points stay as they were. A pool
// the counter cannot show is a bad file.
TEST(Critters, APremadesLastWordIsTheEditorsPool) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    const int32_t saved_pool = char_edit_unspent_points;
    const std::string saved_name = critter_get_pc_name();
    // Loading a character replaces the player's name as well as the pool, so both are copied
    // beforehand and put back.
    ScopeExit restore([saved_pool, saved_name] {
        char_edit_unspent_points = saved_pool;
        critter_set_pc_name(saved_name.c_str());
    });
    struct Case {
        int32_t points;
        int result;
    } cases[] = {{0, 0}, {7, 0}, {99, 0}, {-1, -1}, {100, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        PremadeCharacter character = premade_character("Tam", {5, 5, 5, 5, 5, 5, 5}, 30, 0);
        character.unspent_points = c.points;
        rules.world().write("premade\\tam.gcd", premade_file_bytes(character));
        // None of the cases uses 5, so finding 5 afterwards proves that a refused file left the
        // pool alone.
        char_edit_unspent_points = 5;
        const int skill_points = stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS);
        DebugCapture log;
        EXPECT_EQ(critter_load_pc_file("premade\\tam.gcd"), c.result);
        EXPECT_EQ(char_edit_unspent_points, c.result == 0 ? c.points : 5);
        EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), skill_points);
        EXPECT_EQ(log.contains("bad character points"), c.result != 0);
    }
}

// The redraw flag: the body's area is drawn again at once, or left for the
// caller.
TEST(Critters, KillingRedrawsOnlyWhenAsked) {
    ViewWorld view;
    ASSERT_TRUE(view.ok());
    for (bool redraw : {false, true}) {
        SCOPED_TRACE(redraw);
        Object* critter = nullptr;
        ASSERT_EQ(obj_create(&critter, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
        ASSERT_EQ(obj_move_to_tile(critter, 20100, 0, nullptr), 0);
        // Creating and placing the critter may draw too. Clearing the record here leaves only what
        // the kill itself draws.
        ViewWorld::blits().clear();
        critter_kill(critter, -1, redraw);
        EXPECT_EQ(ViewWorld::blits().empty(), !redraw);
    }
}

TEST(Critters, PlayerDeathAsksForTheMenu) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    // The request is global and would still stand in later tests. The check below is an EXPECT,
    // which does not leave the test, so the last line is reached even when it fails.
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
    // One crippled leg multiplies the cost by 4 (2 becomes 8), both by 8 (2 becomes 16). A
    // crippled arm leaves the cost alone but still counts as an injury.
    for (const Case& c : cases) {
        critter->data.critter.results = c.flags;
        EXPECT_EQ(critter_leg_move_cost(critter, 2), c.cost) << c.flags;
        EXPECT_EQ(critter_has_injury(critter), c.flags != 0);
    }
    critter->data.critter.results = DAM_KNOCKED_DOWN;
    EXPECT_TRUE(critter_is_down(critter));
    // Assigning instead of adding the bit drops DAM_KNOCKED_DOWN, so the lost turn alone keeps the
    // critter from acting.
    critter->data.critter.results = DAM_LOSE_TURN;
    EXPECT_FALSE(critter_can_act(critter));
    critter->data.critter.combat_state = COMBAT_STATE_FLEEING;
    EXPECT_TRUE(critter_is_fleeing(critter));
    // Both queries accept a null critter and answer with a neutral value.
    EXPECT_EQ(critter_kill_kind(nullptr), -1);
    EXPECT_EQ(critter_hp(nullptr), 0);
}

TEST(Critters, PlayerNameLimit) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    EXPECT_STREQ(critter_display_name(obj_dude), "None");
    EXPECT_EQ(critter_set_pc_name(std::string(32, 'a').c_str()), 0);
    // 32 characters are the most a name may have. A longer one is refused whole, not cut, and the
    // earlier name stays.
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
    // INT32_MAX times a resistance of 25 does not fit in 32 bits. A wrapped product could turn the
    // gain into a loss, so the test asks for a level above 0 and leaves the exact figure open.
    EXPECT_EQ(critter_poison_change(obj_dude, INT32_MAX), 0);
    EXPECT_GT(critter_poison_level(obj_dude), 0);
    // Radiation resistance 10: a gain of 10 adds 9 and asks for a check.
    critter_pc_flag_clear(PC_FLAG_RAD_CHECK);
    EXPECT_EQ(critter_rads_change(obj_dude, 10), 0);
    EXPECT_EQ(critter_rads_level(obj_dude), 9);
    EXPECT_TRUE(critter_pc_flag_test(PC_FLAG_RAD_CHECK));
    // The loss is larger than the 9 present, and the level stops at 0.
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
        // Ranks count one for one here: 99 - 20 = 79 ranks make a skill of 99. The pair 81 and 80
        // marks the step, where the wait after a failed roll goes from 400 to 600 ticks.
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
    // The last roll went well, but that counts for nothing while the sneaking flag is clear.
    EXPECT_FALSE(critter_is_sneaking_well());
}

TEST(Critters, SaveSectionsRoundTripAndTruncation) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    RulesWorld::block(obj_dude)->base_stats[3] = 8;
    RulesWorld::block(obj_dude)->damage_type = 4;
    critter_kill_count_inc(3);
    critter_kill_count_inc(3);
    // Kill kinds run from 0 to 18, so 19 and -1 are the first ones outside on either side.
    EXPECT_EQ(critter_kill_count_inc(19), -1);
    EXPECT_EQ(critter_kill_count_inc(-1), -1);
    File* out = db_open("critter.sav", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(critter_save(out), 0);
    ASSERT_EQ(critter_kills_save(out), 0);
    db_close(out);
    // Wipes the player block and the kill counts, so the values checked below can only come from
    // the file. The two loads must follow the order of the two saves, because the sections lie
    // back to back.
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
    // One word for the sneak value, 93 for the player block and 19 kill counts: 113 words, or 452
    // bytes.
    ASSERT_EQ(bytes.size(), (1u + 93u + 19u) * 4u);
    // Without the last block word the block still reads (damage type 0).
    std::vector<unsigned char> block(bytes.begin() + 4, bytes.begin() + 4 + 92 * 4);
    // These 92 words start after the sneak value and stop before the block's last word, the damage
    // type.
    rules.world().write("block.sav", block);
    in = db_open("block.sav", "rb");
    ASSERT_NE(in, nullptr);
    CritterProtoData data{};
    // A value other than 0, so that the reader is seen to set the missing word itself.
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

// The player's base stats are checked against their ranges where a file
// gives them: a character file (its primary stats, age and sex; the rest is
// worked out from these) and the saved player block (every base stat). The
// rules multiply and negate the stored bases, so a value beyond would
// overflow them.
TEST(Critters, PlayerBaseStatsOutsideTheirRangesAreRefused) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    struct Case {
        const char* name;
        int stat;
        int32_t value;
        bool in_character_file;  // a character file checks it
    };
    const Case cases[] = {
        {"strength of 2147483647", STAT_STRENGTH, INT32_MAX, true},
        {"strength of 0", STAT_STRENGTH, 0, true},
        {"luck of 11", STAT_LUCK, 11, true},
        {"age of 15", STAT_AGE, 15, true},
        {"sex of 2", STAT_GENDER, 2, true},
        {"armour class of -2147483648", STAT_ARMOR_CLASS, INT32_MIN, false},
        {"carry weight of 1000", STAT_CARRY_WEIGHT, 1000, false},
    };
    PremadeCharacter good = premade_character("Pell Arden", {7, 6, 5, 4, 3, 2, 9}, 40, 1);
    good.traits[0] = 2;
    rules.world().write("premade\\good.gcd", premade_file_bytes(good));
    ASSERT_EQ(critter_load_pc_file("premade\\good.gcd"), 0);
    ASSERT_EQ(RulesWorld::block(obj_dude)->base_stats[STAT_STRENGTH], 7);
    // The character file gives only primary stats, age and sex. The other base stats have to be
    // worked out before saving, since loading checks every one of them.
    stat_derive_secondary(obj_dude);
    File* out = db_open("good.sav", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(critter_save(out), 0);
    db_close(out);
    const std::vector<unsigned char> saved = rules.world().read("good.sav");

    for (const Case& c : cases) {
        // A character file with a bad armour class or carry weight still loads and changes the
        // player, so the block is kept and put back before the second half.
        const CritterProtoData before = *RulesWorld::block(obj_dude);
        PremadeCharacter bad = good;
        bad.base_stats[c.stat] = c.value;
        rules.world().write("premade\\bad.gcd", premade_file_bytes(bad));
        {
            DebugCapture log;
            EXPECT_EQ(critter_load_pc_file("premade\\bad.gcd"), c.in_character_file ? -1 : 0)
                << c.name;
            EXPECT_EQ(log.contains("out of range"), c.in_character_file) << c.name;
        }
        *RulesWorld::block(obj_dude) = before;

        // The saved block: the sneak value, then critter flags and base stats.
        std::vector<unsigned char> bytes = saved;
        // Word 0 is the sneak value and word 1 the critter flags, so base stat n is word 2 + n;
        // strength, stat 0, begins at byte 8.
        const size_t at = 4 * (2 + size_t(c.stat));
        // Words are stored highest byte first: an age of 15 becomes 0, 0, 0, 15. The unsigned cast
        // keeps the shift well defined for negative values.
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(uint32_t(c.value) >> (24 - 8 * i));
        rules.world().write("bad.sav", bytes);
        File* in = db_open("bad.sav", "rb");
        ASSERT_NE(in, nullptr);
        DebugCapture log;
        EXPECT_EQ(critter_load(in), -1) << c.name;
        db_close(in);
        EXPECT_TRUE(log.contains("critter_load: the player's base stat")) << c.name;
        // A refused load must leave the player's block as it was, byte for byte, and not half
        // overwritten.
        EXPECT_EQ(std::memcmp(RulesWorld::block(obj_dude), &before, sizeof(before)), 0) << c.name;
    }
    // The unaltered file still loads, so the refusals above came from the one changed word.
    File* in = db_open("good.sav", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(critter_load(in), 0);
    db_close(in);
}

}  // namespace
