// Game opcodes of stats, skills, perks, traits and rolls, run through script
// procedures against the real rules.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "rules/critter.h"
#include "rules/item.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/dice_queue.h"
#include "support/opcode_harness.h"
#include "support/rules_world.h"
#include "world/art.h"
#include "world/object.h"
#include "writers/proto_writer.h"

namespace {

// Runs stat, skill, perk, trait and roll opcodes as small script programs on rules objects with
// known numbers, then compares the integer an opcode leaves, the state it changes and the debug
// log. SetUp resets the shared rules state and gives obj_dude and a new critter blocks built with
// 5; TearDown destroys what make() created and puts the clock back. Single calls with a result go
// through run1, while programs of several steps, without a result or without a script record use
// the harness directly. Some refusals answer the same number as a valid call, so there the log
// line tells them apart.
class StatOpcodes : public ::testing::Test {
  protected:
    // The runner is declared before the harness and so is built first; swapping the two members
    // would hand the harness an object not yet constructed.
    StatOpcodes() : runner("case.int\n"), harness(runner) {}
    void SetUp() override {
        ASSERT_TRUE(runner.started());
        saved_time = scr_time_ticks();
        scr_time_set(302400);  // day 1: no criticals
        stat_reset();
        skill_reset();
        perk_reset();
        trait_reset();
        critter_reset();
        RulesWorld::reset_block(obj_dude, 5);
        critter = make(kSampleCritterPid, kArtCritters);
        ASSERT_NE(critter, nullptr);
        RulesWorld::reset_block(critter, 5);
    }
    void TearDown() override {
        for (Object* obj : made) obj_destroy(obj, nullptr);
        stat_reset();
        skill_reset();
        perk_reset();
        trait_reset();
        critter_reset();
        scr_time_set(saved_time);
    }
    Object* make(int32_t pid, int art_type) {
        Object* obj = nullptr;
        if (obj_create(&obj, art_fid_make(art_type, 0, 0, 0, 0), pid) == -1) return nullptr;
        made.push_back(obj);
        return obj;
    }
    // Runs one opcode that leaves one integer, and checks that the program ended with neither the
    // error nor the blocked flag. A null program fails the check and yields INT_MIN: the gtest
    // ASSERT macros cannot be used in a function that returns a value, so the caller goes on with
    // that number.
    int32_t run1(int32_t opcode, const std::vector<OpValue>& args) {
        ScriptProgram* p = harness.run(opcode, args, 1);
        EXPECT_NE(p, nullptr);
        if (p == nullptr) return INT_MIN;
        EXPECT_EQ(p->flags & (kProgramError | kProgramBlocked), 0);
        return harness.result(p);
    }
    static OpValue O(Object* obj) { return I(scr_obj_ref(obj)); }

    ScriptRunner runner;
    OpcodeHarness harness;
    Object* critter = nullptr;
    std::vector<Object*> made;
    int32_t saved_time = 0;
};

// One call and its outcome; what only labels failures. A null log is handled in two ways:
// TraitKinds then demands that no Script Error was written, RollResultsAndRanges leaves the log
// unchecked.
struct Case {
    const char* what;
    int32_t opcode;
    std::vector<OpValue> args;
    int32_t expected;
    const char* log;  // a line the debug output must hold, or null
};

// The opcode takes a kind, an object and a number: kind 0 asks for a perk, 1 for a property of the
// object, 2 for a chosen trait. Rows sit on the edges of the ranges: perk 118 gives a plain 0,
// while 119 gives 0 with a log line, as trait 16 does.
TEST_F(StatOpcodes, TraitKinds) {
    Object* item = make(kSampleMiscItemPid, kArtItems);
    ASSERT_NE(item, nullptr);
    critter->data.critter.ai_packet = 7;
    critter->data.critter.team = 3;
    critter->rotation = 4;
    critter->flags &= ~OBJECT_HIDDEN;
    item->flags |= OBJECT_HIDDEN;
    perk_add_force(critter, 10);
    trait_set_pair(3, 9);
    const int weight = item_inven_weight(critter);
    const Case cases[] = {
        {"perk rank", 0x80F3, {I(0), O(critter), I(10)}, 1, nullptr},
        {"perk not held", 0x80F3, {I(0), O(critter), I(11)}, 0, nullptr},
        {"perk 118", 0x80F3, {I(0), O(critter), I(118)}, 0, nullptr},
        {"perk 119", 0x80F3, {I(0), O(critter), I(119)}, 0, "op_has_trait: Perk out of range"},
        {"perk -1", 0x80F3, {I(0), O(critter), I(-1)}, 0, "op_has_trait: Perk out of range"},
        {"AI packet", 0x80F3, {I(1), O(critter), I(5)}, 7, nullptr},
        {"team", 0x80F3, {I(1), O(critter), I(6)}, 3, nullptr},
        {"team of an item", 0x80F3, {I(1), O(item), I(6)}, 0, nullptr},
        {"rotation", 0x80F3, {I(1), O(critter), I(10)}, 4, nullptr},
        {"visible", 0x80F3, {I(1), O(critter), I(666)}, 1, nullptr},
        {"hidden", 0x80F3, {I(1), O(item), I(666)}, 0, nullptr},
        {"carried weight", 0x80F3, {I(1), O(critter), I(669)}, weight, nullptr},
        {"other object trait", 0x80F3, {I(1), O(critter), I(7)}, 0, nullptr},
        {"chosen trait, asked of a critter", 0x80F3, {I(2), O(critter), I(9)}, 1, nullptr},
        {"trait not chosen", 0x80F3, {I(2), O(obj_dude), I(4)}, 0, nullptr},
        {"trait 16", 0x80F3, {I(2), O(critter), I(16)}, 0, "op_has_trait: Trait out of range"},
        {"trait -1", 0x80F3, {I(2), O(critter), I(-1)}, 0, "op_has_trait: Trait out of range"},
        {"kind 3", 0x80F3, {I(3), O(critter), I(1)}, 0, "op_has_trait: Trait out of range"},
        {"null", 0x80F3, {I(0), I(0), I(1)}, 0, "op_has_trait: obj is NULL"},
    };
    for (const Case& c : cases) {
        // A new capture for each row keeps a line logged by one row from satisfying the next.
        DebugCapture log;
        EXPECT_EQ(run1(c.opcode, c.args), c.expected) << c.what;
        if (c.log != nullptr) {
            EXPECT_TRUE(log.contains(c.log)) << c.what << ": " << log.text();
        }
        if (c.log == nullptr) {
            EXPECT_FALSE(log.contains("Script Error")) << c.what << ": " << log.text();
        }
    }
}

TEST_F(StatOpcodes, RemovingATraitTakesEveryRank) {
    perk_add_force(obj_dude, 2);
    perk_add_force(obj_dude, 2);
    ASSERT_EQ(perk_get_rank(obj_dude, 2), 2);
    // The answer is -1 although the removal works, the same as for the refused calls below, so the
    // rank is what shows the effect.
    EXPECT_EQ(run1(0x8103, {O(obj_dude), I(0), I(2), I(0)}), -1);
    EXPECT_EQ(perk_get_rank(obj_dude, 2), 0);
    DebugCapture log;
    EXPECT_EQ(run1(0x8103, {O(obj_dude), I(1), I(5), I(0)}), -1);
    EXPECT_TRUE(log.contains("op_critter_rm_trait: Trait out of range"));
    EXPECT_EQ(run1(0x8103, {I(0), I(0), I(2), I(0)}), -1);
    EXPECT_TRUE(log.contains("op_critter_rm_trait: obj is NULL"));
    EXPECT_EQ(run1(0x8103, {O(obj_dude), I(0), I(-4), I(0)}), -1);
}

// Amounts are checked on the points in the player's block. For a tagged skill the amount is halved
// toward zero: -3 becomes -1 and takes 5 to 4, then +4 becomes +2 and takes 4 to 6. An untagged
// skill takes the amount whole, so 2 + 3 is 5.
TEST_F(StatOpcodes, ModSkillChangesThePlayerOnly) {
    CritterProtoData* dude = RulesWorld::block(obj_dude);
    ASSERT_NE(dude, nullptr);
    const int tags[kSkillTagCount] = {SKILL_SNEAK, -1, -1, -1};
    skill_set_tags(tags, kSkillTagCount);
    dude->skills[SKILL_SNEAK] = 5;
    dude->skills[SKILL_DOCTOR] = 2;
    struct ModCase {
        const char* what;
        int32_t skill;
        int32_t amount;
        int expected_sneak;
        // A value of -1 means the points are not compared, as after INT_MAX, where skill_value is
        // checked instead.
        int expected_doctor;
    };
    const ModCase cases[] = {
        {"-3 on a tagged skill removes one", SKILL_SNEAK, -3, 4, 2},
        {"+4 on a tagged skill adds two", SKILL_SNEAK, 4, 6, 2},
        {"+3 untagged", SKILL_DOCTOR, 3, 6, 5},
        {"INT_MIN stops at rank 0", SKILL_DOCTOR, INT_MIN, 6, 0},
        {"INT_MAX stops at the top", SKILL_DOCTOR, INT_MAX, 6, -1},
        {"skill -1 changes nothing", -1, 5, 6, -1},
        {"skill 18 changes nothing", kSkillCount, 5, 6, -1},
    };
    // The rows build on each other, each starting from the points the row before it left, so their
    // order matters.
    for (const ModCase& c : cases) {
        EXPECT_EQ(run1(0x813C, {O(obj_dude), I(c.skill), I(c.amount)}), 0) << c.what;
        EXPECT_EQ(dude->skills[SKILL_SNEAK], c.expected_sneak) << c.what;
        if (c.expected_doctor >= 0) {
            EXPECT_EQ(dude->skills[SKILL_DOCTOR], c.expected_doctor) << c.what;
        }
    }
    // The top is judged by the skill's value, not by its points: it may end up to 5 short of
    // kSkillMax but must not pass it.
    EXPECT_LE(skill_value(obj_dude, SKILL_DOCTOR), kSkillMax);
    EXPECT_GE(skill_value(obj_dude, SKILL_DOCTOR), kSkillMax - 5);

    DebugCapture log;
    EXPECT_EQ(run1(0x813C, {O(critter), I(SKILL_DOCTOR), I(1)}), 0);
    EXPECT_TRUE(log.contains("op_critter_mod_skill: follows"));
    EXPECT_TRUE(log.contains(" Can't modify anyone except obj_dude!"));
    EXPECT_EQ(run1(0x813C, {O(obj_dude), I(SKILL_DOCTOR), I(0)}), 0);
    EXPECT_TRUE(log.contains("op_critter_mod_skill: obj is NULL"));
}

TEST_F(StatOpcodes, StatsOfCritters) {
    Object* item = make(kSampleMiscItemPid, kArtItems);
    const int strength = stat_base_value(obj_dude, STAT_STRENGTH);
    EXPECT_EQ(run1(0x80CA, {O(critter), I(STAT_AGILITY)}), stat_value(critter, STAT_AGILITY));
    // The last argument is added to the base value and does not replace it: 5 becomes 7.
    EXPECT_EQ(run1(0x80CB, {O(obj_dude), I(STAT_STRENGTH), I(2)}), 0);
    EXPECT_EQ(stat_base_value(obj_dude, STAT_STRENGTH), strength + 2);
    // A stat outside the table changes nothing and still answers 0.
    EXPECT_EQ(run1(0x80CB, {O(obj_dude), I(-1), I(2)}), 0);
    EXPECT_EQ(run1(0x80CB, {O(obj_dude), I(kStatCount), I(2)}), 0);
    // 7 + INT_MAX does not fit in 32 bits; the base value must stay at 7 rather than wrap or move
    // to a limit.
    EXPECT_EQ(run1(0x80CB, {O(obj_dude), I(STAT_STRENGTH), I(INT_MAX)}), 0);
    EXPECT_EQ(stat_base_value(obj_dude, STAT_STRENGTH), strength + 2);

    DebugCapture log;
    // The unknown stats above answered 0, but a call on this critter answers -1; its strength is
    // read back to show that it stayed at 5.
    EXPECT_EQ(run1(0x80CB, {O(critter), I(STAT_STRENGTH), I(2)}), -1);
    EXPECT_TRUE(log.contains("op_set_critter_stat: follows"));
    EXPECT_TRUE(log.contains(" Can't modify anyone except obj_dude!"));
    EXPECT_EQ(stat_base_value(critter, STAT_STRENGTH), 5);
    EXPECT_EQ(run1(0x80CB, {I(0), I(STAT_STRENGTH), I(2)}), -1);
    EXPECT_EQ(run1(0x80CA, {I(0), I(STAT_STRENGTH)}), -1);
    EXPECT_TRUE(log.contains("op_get_critter_stat: obj is NULL"));

    EXPECT_EQ(run1(0x80AA, {O(critter), I(SKILL_DOCTOR)}), skill_value(critter, SKILL_DOCTOR));
    EXPECT_EQ(run1(0x80AA, {O(item), I(SKILL_DOCTOR)}), 0);
    EXPECT_EQ(run1(0x80AA, {I(0), I(SKILL_DOCTOR)}), 0);
    EXPECT_TRUE(log.contains("op_has_skill: obj is NULL"));

    // The answer follows the sneaking flag, and for sneak on the player alone: with the flag set,
    // steal and the critter still give 0.
    EXPECT_EQ(run1(0x80AB, {O(obj_dude), I(SKILL_SNEAK)}), 0);
    critter_pc_flag_set(PC_FLAG_SNEAKING);
    EXPECT_EQ(run1(0x80AB, {O(obj_dude), I(SKILL_SNEAK)}), 1);
    EXPECT_EQ(run1(0x80AB, {O(obj_dude), I(SKILL_STEAL)}), 0);
    EXPECT_EQ(run1(0x80AB, {O(critter), I(SKILL_SNEAK)}), 0);
    critter_pc_flag_clear(PC_FLAG_SNEAKING);

    stat_pc_set(PC_STAT_KARMA, 12);
    EXPECT_EQ(run1(0x80A6, {I(PC_STAT_KARMA)}), 12);
    const int experience = stat_pc_value(PC_STAT_EXPERIENCE);
    harness.run(0x80A1, {I(40)}, 0);
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), experience + 40);
}

TEST_F(StatOpcodes, RollsKeepTheirMargin) {
    DiceQueue dice;
    const int chance = skill_value(critter, SKILL_DOCTOR) + 10;
    dice.d100(30);
    // Both opcodes run in one program because the second reads the margin that the roll before it
    // left behind; results are numbered from 1 in step order.
    ScriptProgram* p = harness.run_steps({{0x80AC, {O(critter), I(SKILL_DOCTOR), I(10)}, 1}, {0x80B1, {I(0)}, 1}});
    ASSERT_NE(p, nullptr);
    // A roll equal to the chance succeeds. The answer is 2 for success and 1 for failure; 0 and 3
    // are the critical results, which day 1 rules out.
    EXPECT_EQ(harness.result(p, 1), chance >= 30 ? 2 : 1);
    EXPECT_EQ(harness.result(p, 2), chance - 30);

    // do_check: stat 6 rolls a d10 against luck plus the modifier.
    dice.range(1, 10, 8);
    // Luck 5 plus 1 is 6 and the die shows 8, so the check fails with 1 and a margin of -2.
    p = harness.run_steps({{0x80AE, {O(critter), I(STAT_LUCK), I(1)}, 1}, {0x80B1, {I(0)}, 1}});
    EXPECT_EQ(harness.result(p, 1), 1);
    EXPECT_EQ(harness.result(p, 2), 5 + 1 - 8);
    {
        DebugCapture log;
        EXPECT_EQ(run1(0x80AE, {O(critter), I(7), I(0)}), 0);
        EXPECT_TRUE(log.contains("\nScript Error: scripts\\case.int: op_do_check: Stat out of range"));
        EXPECT_EQ(run1(0x80AE, {O(critter), I(-1), I(0)}), 0);
        EXPECT_EQ(run1(0x80AE, {I(0), I(0), I(0)}), 0);
        EXPECT_TRUE(log.contains("op_do_check: obj is NULL"));
        EXPECT_EQ(run1(0x80AC, {I(0), I(0), I(0)}), 0);
        EXPECT_TRUE(log.contains("op_roll_vs_skill: obj is NULL"));
    }
    // Without a record nothing is rolled.
    p = harness.run(0x80AC, {O(critter), I(SKILL_DOCTOR), I(0)}, 1, false);
    EXPECT_EQ(harness.result(p), 0);
    p = harness.run(0x80AE, {O(critter), I(STAT_LUCK), I(0)}, 1, false);
    EXPECT_EQ(harness.result(p), 0);
    DebugCapture log;
    p = harness.run(0x80B1, {I(0)}, 1, false);
    EXPECT_EQ(harness.result(p), 0);
    EXPECT_TRUE(log.contains("op_how_much: can't match program to sid"));
    EXPECT_EQ(dice.left(), 0);
}

// Roll results run from 0 to 3: critical failure, failure, success, critical success. The first
// opcode turns 2 and 3 into 1, the second turns 0 and 3 into 1, and a number outside the four
// gives -1.
TEST_F(StatOpcodes, RollResultsAndRanges) {
    const Case cases[] = {
        {"success 0", 0x80AF, {I(0)}, 0, nullptr},   {"success 1", 0x80AF, {I(1)}, 0, nullptr},
        {"success 2", 0x80AF, {I(2)}, 1, nullptr},   {"success 3", 0x80AF, {I(3)}, 1, nullptr},
        {"success 4", 0x80AF, {I(4)}, -1, nullptr},  {"success -1", 0x80AF, {I(-1)}, -1, nullptr},
        {"critical 0", 0x80B0, {I(0)}, 1, nullptr},  {"critical 1", 0x80B0, {I(1)}, 0, nullptr},
        {"critical 2", 0x80B0, {I(2)}, 0, nullptr},  {"critical 3", 0x80B0, {I(3)}, 1, nullptr},
        {"critical 4", 0x80B0, {I(4)}, -1, nullptr}, {"critical -1", 0x80B0, {I(-1)}, -1, nullptr},
        {"random one value", 0x80B4, {I(7), I(7)}, 7, nullptr},
        {"roll_dice", 0x80B5, {I(2), I(6)}, 0, "op_roll_dice: unimped"},
        {"skill_contest", 0x80AD, {I(1), I(2), I(3)}, 0, "op_skill_contest: unimped"},
        {"reaction_influence", 0x80B3, {I(1), I(2), I(3)}, 0, nullptr},
    };
    for (const Case& c : cases) {
        DebugCapture log;
        EXPECT_EQ(run1(c.opcode, c.args), c.expected) << c.what;
        if (c.log != nullptr) {
            EXPECT_TRUE(log.contains(c.log)) << c.what << ": " << log.text();
        }
    }
    for (int n = 0; n < 20; ++n) {
        int32_t r = run1(0x80B4, {I(5), I(1)});
        EXPECT_GE(r, 1);
        EXPECT_LE(r, 5);
        // The full range counts 2^32 values, one more than an unsigned 32-bit number can hold;
        // run1 checks that the program still ends without an error flag.
        r = run1(0x80B4, {I(INT_MIN), I(INT_MAX)});
        EXPECT_GE(r, INT_MIN);
        r = run1(0x80B4, {I(-3), I(-1)});
        EXPECT_GE(r, -3);
        EXPECT_LE(r, -1);
    }
}

}  // namespace
