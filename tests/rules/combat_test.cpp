// Combat state outside a fight: finding a combatant by combat id, the slot
// accessors' refusals, round order, results, experience from kills and the
// save section of a game saved in peace.
#include "rules/combat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/files/byte_order.h"
#include "platform/files/db.h"
#include "rules/critter.h"
#include "rules/stat.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "world/object.h"
#include "writers/message_writer.h"

namespace {

TEST(Combat, FindCombatId) {
    Object a{}, b{}, c{};
    a.cid = 4;
    b.cid = 3;
    c.cid = 3;
    Object* list[] = {&a, &b, &c};
    EXPECT_EQ(combat_find_combat_id(0, 3, list, 3), 1);
    EXPECT_EQ(combat_find_combat_id(2, 3, list, 3), 2);
    EXPECT_EQ(combat_find_combat_id(0, 9, list, 3), 3);
    EXPECT_EQ(combat_find_combat_id(3, 4, list, 3), 3);
    EXPECT_EQ(combat_find_combat_id(0, 4, nullptr, 0), 0);
}

TEST(Combat, SlotsAnswerNothingOutsideCombat) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    Object* other = rules.critter();
    critter->cid = 0;
    ASSERT_FALSE(combat_is_running());
    EXPECT_EQ(combat_slot_set_move_away(critter, other), -1);
    EXPECT_EQ(combat_set_last_target(critter, other), -1);
    EXPECT_EQ(combat_slot_set_item_target(critter, other), -1);
    EXPECT_EQ(combat_slot_set_round_value(critter, 3), -1);
    EXPECT_EQ(combat_slot_move_away(critter), nullptr);
    EXPECT_EQ(combat_slot_last_target(critter), nullptr);
    EXPECT_EQ(combat_slot_item_target(critter), nullptr);
    EXPECT_EQ(combat_slot_round_value(critter), 0);
    EXPECT_EQ(combat_set_last_target(nullptr, other), -1);
    EXPECT_EQ(combat_current_combatant(), nullptr);
    EXPECT_EQ(combat_start_record(), nullptr);
    EXPECT_TRUE(combat_is_over());
    // Removing a critter outside combat changes nothing.
    combat_remove_critter(critter);
    EXPECT_EQ(critter->cid, 0);
}

TEST(Combat, SequenceOrder) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* a = rules.critter();
    Object* b = rules.critter();
    // One prototype for both: its sequence and luck are shared, so only
    // their equality can be seen from two critters of it.
    EXPECT_EQ(combat_sequence_compare(a, b), 0);
    EXPECT_EQ(combat_sequence_compare(obj_dude, obj_dude), 0);
    RulesWorld::block(a)->base_stats[STAT_LUCK] = 5;
    RulesWorld::block(obj_dude)->base_stats[STAT_LUCK] = 8;
    const int dude_sequence = stat_value(obj_dude, STAT_SEQUENCE);
    const int critter_sequence = stat_value(a, STAT_SEQUENCE);
    if (dude_sequence == critter_sequence) {
        EXPECT_LT(combat_sequence_compare(obj_dude, a), 0);
        EXPECT_GT(combat_sequence_compare(a, obj_dude), 0);
    } else {
        EXPECT_EQ(combat_sequence_compare(obj_dude, a) < 0, dude_sequence > critter_sequence);
    }
}

TEST(Combat, ClearResultsAndKillWithMessage) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    critter->data.critter.results = DAM_KNOCKED_DOWN | DAM_LOSE_TURN;
    critter->data.critter.damage_last_turn = 7;
    combat_clear_results(critter);
    EXPECT_EQ(critter->data.critter.results, 0);
    EXPECT_EQ(critter->data.critter.damage_last_turn, 0);
    combat_kill_with_message(obj_dude, "The player never dies this way.");
    EXPECT_FALSE(critter_is_slain(obj_dude));
    combat_kill_with_message(critter, "It falls.");
    EXPECT_TRUE(critter_is_slain(critter));
}

TEST(Combat, ExperienceForKills) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    const int before = stat_pc_value(PC_STAT_EXPERIENCE);
    combat_award_experience(0);
    combat_award_experience(-5);
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), before);
    {
        DiceQueue dice;
        dice.range(0, 3, 2).range(0, 100, 10);
        combat_award_experience(25);
    }
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), before + 25);
    obj_dude->data.critter.results |= DAM_DEAD;
    combat_award_experience(25);
    obj_dude->data.critter.results &= ~DAM_DEAD;
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), before + 25);
}

TEST(Combat, StartUpNeedsItsMessages) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    rules.world().write_text("text\\english\\game\\combat.msg",
                             message_file_text({{103, "", "Someone still wants to fight."}}));
    ASSERT_EQ(combat_init(), 0);
    ScopeExit end_combat(combat_shutdown);
    EXPECT_EQ(combat_message_list()->count, 1);
    EXPECT_EQ(combat_flags, COMBAT_PLAYER_MAY_ACT);
    EXPECT_EQ(obj_dude->data.critter.ap, stat_value(obj_dude, STAT_MAX_ACTION_POINTS));
    EXPECT_EQ(combat_get_knockout_team(), -1);
    std::filesystem::remove(rules.world().folder().path() / "data" / "text" / "english" /
                            "game" / "combat.msg");
    EXPECT_EQ(combat_init(), -1);
    EXPECT_EQ(combat_message_list()->count, 0);
}

TEST(Combat, SavedInPeaceIsOneWord) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    File* out = db_open("combat.sav", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(combat_save(out), 0);
    db_close(out);
    const std::vector<unsigned char> bytes = rules.world().read("combat.sav");
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(load_be32(bytes.data()), static_cast<uint32_t>(COMBAT_PLAYER_MAY_ACT));
}

}  // namespace
