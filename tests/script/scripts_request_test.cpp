// Requests posted for the game loop: the combat request.
#include <gtest/gtest.h>

#include "rules/combat.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"

namespace {

class ScriptRequestTest : public ::testing::Test {
  protected:
    void SetUp() override { scr_requests_clear(); }
    void TearDown() override { scr_requests_clear(); }
};

TEST_F(ScriptRequestTest, CombatIsPostedWithOrWithoutAStartRecord) {
    CombatStart start{};
    start.ap_bonus = 2;
    start.min_damage = 0;
    start.max_damage = 99999;
    ASSERT_EQ(scr_request_combat(&start), 0);
    EXPECT_EQ(scr_request_word(), kRequestCombat);
    CombatStart kept{};
    scr_request_combat_data(&kept);
    EXPECT_EQ(kept.ap_bonus, 2);
    EXPECT_EQ(kept.max_damage, 99999);

    scr_requests_clear();
    ASSERT_EQ(scr_request_combat(nullptr), 0);
    EXPECT_EQ(scr_request_word(), kRequestCombat | kRequestCombatNoRecord);

    // A pending encounter combat refuses and keeps its record.
    scr_requests_clear();
    g_scr.request_word = kRequestCombat | kRequestEncounterCombat;
    start.ap_bonus = 7;
    EXPECT_EQ(scr_request_combat(&start), -1);
    EXPECT_EQ(scr_request_word(), kRequestCombat | kRequestEncounterCombat);
    scr_request_combat_data(&kept);
    EXPECT_EQ(kept.ap_bonus, 2);
}

TEST_F(ScriptRequestTest, EncounterCombatIsNeverRefusedAndBlocksOthers) {
    CombatStart start{};
    ASSERT_EQ(scr_request_combat(nullptr), 0);
    start.ap_bonus = 5;
    // The encounter's record replaces a pending combat without one.
    ASSERT_EQ(scr_request_encounter_combat(&start), 0);
    EXPECT_EQ(scr_request_word(), kRequestCombat | kRequestEncounterCombat);
    start.ap_bonus = 6;
    ASSERT_EQ(scr_request_encounter_combat(&start), 0);
    start.ap_bonus = 9;
    EXPECT_EQ(scr_request_combat(&start), -1);
    CombatStart kept{};
    scr_request_combat_data(&kept);
    EXPECT_EQ(kept.ap_bonus, 6);

    scr_requests_clear();
    ASSERT_EQ(scr_request_encounter_combat(nullptr), 0);
    EXPECT_EQ(scr_request_word(), kRequestCombat | kRequestCombatNoRecord | kRequestEncounterCombat);
}

}  // namespace
