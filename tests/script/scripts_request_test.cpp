// Requests posted for the game loop: the combat request, and requests whose
// objects went away before they were served.
#include <gtest/gtest.h>

#include <functional>

#include "rules/combat.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"
#include "support/debug_capture.h"
#include "support/script_runner.h"
#include "world/art.h"
#include "world/object.h"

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

    // A later post with a record replaces the one without.
    start.ap_bonus = 4;
    ASSERT_EQ(scr_request_combat(&start), 0);
    EXPECT_EQ(scr_request_word(), kRequestCombat);
    scr_request_combat_data(&kept);
    EXPECT_EQ(kept.ap_bonus, 4);

    // A pending encounter combat refuses and keeps its record.
    scr_requests_clear();
    g_scr.request_word = kRequestCombat | kRequestEncounterCombat;
    start.ap_bonus = 7;
    EXPECT_EQ(scr_request_combat(&start), -1);
    EXPECT_EQ(scr_request_word(), kRequestCombat | kRequestEncounterCombat);
    scr_request_combat_data(&kept);
    EXPECT_EQ(kept.ap_bonus, 4);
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


// A dialogue, loot, steal or combat request whose object was destroyed
// before the game loop came to it is dropped with a line on the debug output.
TEST(ScriptRequests, RequestsWhoseObjectsWentAwayAreDropped) {
    ScriptRunner runner("");
    ASSERT_TRUE(runner.started());
    struct Case {
        const char* name;
        std::function<void(Object*)> post;
        const char* line;
    };
    const Case cases[] = {
        {"dialogue", [](Object* gone) { scr_request_dialogue(gone); }, "the dialogue request is gone"},
        {"loot", [](Object* gone) { scr_request_loot(obj_dude, gone); }, "the loot request is gone"},
        {"looter", [](Object* gone) { scr_request_loot(gone, obj_dude); }, "the loot request is gone"},
        {"steal", [](Object* gone) { scr_request_steal(obj_dude, gone); }, "the steal request is gone"},
        {"combat",
         [](Object* gone) {
             CombatStart start{};
             start.attacker = gone;
             start.defender = obj_dude;
             scr_request_combat(&start);
         },
         "the combat request is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* gone = nullptr;
        ASSERT_EQ(obj_create(&gone, art_fid_make(kArtMisc, 0, 0, 0, 0), -1), 0);
        c.post(gone);
        obj_destroy(gone, nullptr);
        DebugCapture log;
        EXPECT_EQ(scr_process_requests(), 0);
        EXPECT_EQ(scr_request_word(), 0);
        EXPECT_TRUE(log.contains(c.line));
    }
}

}  // namespace
