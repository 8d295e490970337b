// Combat state outside a fight: finding a combatant by combat id, the slot
// accessors' refusals, round order, results, experience from kills and the
// save section of a game saved in peace.
#include "rules/combat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/files/byte_order.h"
#include "platform/files/db.h"
#include "platform/ui/input.h"
#include "rules/ai_packet.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/stat.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "world/anim.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/queue.h"
#include "writers/ai_sample.h"
#include "writers/message_writer.h"

namespace {

// Checks the list of combatants, their slots, turn order, result flags and the save section, first
// without a fight and then through a fixture that places four combatants on one elevation.
// combat_begin gathers them and numbers each by its place in the list; combat_end takes the
// numbers back. Slots are reached through the critter and stay with it when the list shrinks.
// Combat state is shared by the whole program, so each fight must be torn down before the next
// test. Loading matches saved ids against the objects, so these must carry their ids again before
// combat_load runs.
TEST(Combat, FindCombatId) {
    Object a{}, b{}, c{};
    a.cid = 4;
    b.cid = 3;
    c.cid = 3;
    Object* list[] = {&a, &b, &c};
    // The search begins at the index in the first argument: from 0 it meets id 3 at index 1, from
    // 2 it meets the second one.
    EXPECT_EQ(combat_find_combat_id(0, 3, list, 3), 1);
    EXPECT_EQ(combat_find_combat_id(2, 3, list, 3), 2);
    // Not found is reported as the list's length, not as -1. Starting at that length looks at
    // nothing, so id 4 is missed below although it sits at index 0.
    EXPECT_EQ(combat_find_combat_id(0, 9, list, 3), 3);
    EXPECT_EQ(combat_find_combat_id(3, 4, list, 3), 3);
    EXPECT_EQ(combat_find_combat_id(0, 4, nullptr, 0), 0);
}

TEST(Combat, SlotsAnswerNothingOutsideCombat) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* critter = rules.critter();
    Object* other = rules.critter();
    // 0 is an id a combatant may hold in a fight, so the refusals below come from no fight running
    // and not from a bad id.
    critter->cid = 0;
    ASSERT_FALSE(combat_is_running());
    EXPECT_EQ(combat_slot_set_move_away(critter, other), -1);
    EXPECT_EQ(combat_set_last_target(critter, other), -1);
    EXPECT_EQ(combat_slot_set_item_target(critter, other), -1);
    EXPECT_EQ(combat_slot_set_round_value(critter, 3), -1);
    EXPECT_EQ(combat_slot_move_away(critter), nullptr);
    EXPECT_EQ(combat_slot_last_target(critter), nullptr);
    EXPECT_EQ(combat_slot_item_target(critter), nullptr);
    // The number slot answers 0 when there is nothing to read, so a caller can't tell that from a
    // stored 0.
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
    // The block belongs to the prototype, so this changes b's luck as well; the equality check
    // above has to come first.
    RulesWorld::block(a)->base_stats[STAT_LUCK] = 5;
    RulesWorld::block(obj_dude)->base_stats[STAT_LUCK] = 8;
    const int dude_sequence = stat_value(obj_dude, STAT_SEQUENCE);
    const int critter_sequence = stat_value(a, STAT_SEQUENCE);
    // A negative result puts the first argument earlier. The higher sequence goes first, and luck,
    // 8 against 5, decides only between equal sequences. The test doesn't fix the sequences, so it
    // handles both outcomes: with 12 against 10, say, the result must be negative.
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
    // The player is exempt: the same call that slays the critter below leaves him alive.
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
        // The dice are queued so that the award draws known results, and the braces end the queue
        // before the total is checked.
        DiceQueue dice;
        dice.range(0, 3, 2).range(0, 100, 10);
        combat_award_experience(25);
    }
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), before + 25);
    // A dead player gains nothing, so the total stays at before + 25. The bit is taken off again
    // because the player object outlives this check.
    obj_dude->data.critter.results |= DAM_DEAD;
    combat_award_experience(25);
    obj_dude->data.critter.results &= ~DAM_DEAD;
    EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), before + 25);
}

TEST(Combat, StartUpNeedsItsMessages) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    // Written before combat_init, which reads its messages from this file and fails without it.
    rules.world().write_text("text\\english\\game\\combat.msg",
                             message_file_text({{103, "", "Someone still wants to fight."}}));
    ASSERT_EQ(combat_init(), 0);
    // Runs on every way out of the test, a failed ASSERT included.
    ScopeExit end_combat(combat_shutdown);
    EXPECT_EQ(combat_message_list()->count, 1);
    EXPECT_EQ(combat_flags, COMBAT_PLAYER_MAY_ACT);
    EXPECT_EQ(obj_dude->data.critter.ap, stat_value(obj_dude, STAT_MAX_ACTION_POINTS));
    EXPECT_EQ(combat_get_knockout_team(), -1);
    std::filesystem::remove(rules.world().folder().path() / "data" / "text" / "english" /
                            "game" / "combat.msg");
    // A failed start leaves the list empty; the message loaded by the first start does not linger.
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
    // In peace only the big-endian flags word is written; the header, ids and slots follow it only
    // during a fight.
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(load_be32(bytes.data()), static_cast<uint32_t>(COMBAT_PLAYER_MAY_ACT));
}

// A fight on elevation 0 of the rules world: the player and three critters
// (two of team 1, one of team 2) with object ids of their own.
class CombatFight : public ::testing::Test {
  protected:
    // Builds the fight's surroundings but does not begin it, so a test can still change teams,
    // results or elevations first. The AI files must be in place before ai_init reads them.
    void SetUp() override {
        ASSERT_TRUE(rules.ok());
        saved_elevation = map_elevation;
        map_elevation = 0;
        rules.world().write_text("data\\ai.txt", ai_sample_text());
        rules.world().write_text("text\\english\\game\\combatai.msg",
                                 message_file_text(combatai_sample_entries()));
        ASSERT_EQ(ai_init(), 0);
        obj_move_to_tile(obj_dude, 20100, 0, nullptr);
        obj_dude->flags &= ~OBJECT_HIDDEN;  // shown as on a loaded map
        // The save section names slot objects by object id, so the player and the critters, 500 to
        // 502, need ids that differ.
        obj_dude->id = 18000;
        for (int i = 0; i < 3; ++i) {
            Object* critter = rules.critter();
            ASSERT_NE(critter, nullptr);
            // The critters stand on tiles 20103, 20105 and 20107, so no two combatants share a
            // tile.
            obj_move_to_tile(critter, 20100 + 3 + 2 * i, 0, nullptr);
            critter->id = 500 + i;
            critter->data.critter.team = i < 2 ? 1 : 2;
            critters.push_back(critter);
        }
    }
    // Ends a fight that a test left running, also after a failed ASSERT, while the AI data is
    // still loaded. The hidden flag and the map elevation go back to what they were before SetUp.
    void TearDown() override {
        if (combat_is_running()) combat_end();
        task_remove(anim_idle_tick);
        combat_clear_state();
        ai_exit();
        obj_dude->flags |= OBJECT_HIDDEN;
        map_elevation = saved_elevation;
    }
    // -1 stands for a file that can't be opened as well as for a failed save.
    int save_to(const char* path) {
        File* out = db_open(path, "wb");
        if (out == nullptr) return -1;
        const int result = combat_save(out);
        db_close(out);
        return result;
    }
    int load_from(const char* path) {
        File* in = db_open(path, "rb");
        if (in == nullptr) return -1;
        const int result = combat_load(in);
        db_close(in);
        return result;
    }
    RulesWorld rules;
    std::vector<Object*> critters;
    int32_t saved_elevation = 0;
};

TEST_F(CombatFight, BeginGathersTheElevationAndEndLetsGo) {
    // A leftover enemy and a fleeing state are planted before the fight. combat_begin must drop
    // both and keep the aware bit.
    critters[0]->data.critter.who_hit_me = critters[2];
    critters[0]->data.critter.combat_state = AI_STATE_AWARE | AI_STATE_FLEEING;
    combat_begin(critters[1]);
    ASSERT_TRUE(combat_is_running());
    EXPECT_EQ(combat_total_count(), 4);
    // Everyone starts out waiting, with none active yet. The critter passed to combat_begin is the
    // current combatant.
    EXPECT_EQ(combat_waiting_count(), 4);
    EXPECT_EQ(combat_active_count(), 0);
    EXPECT_EQ(combat_current_combatant(), critters[1]);
    EXPECT_EQ(critters[0]->data.critter.who_hit_me, nullptr);
    EXPECT_EQ(critters[0]->data.critter.combat_state, AI_STATE_AWARE);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(combat_combatant(i)->cid, i);
    EXPECT_EQ(ai_combatant_count(), 4);
    // Slots follow the critter, not its place in the list.
    EXPECT_EQ(combat_set_last_target(critters[0], critters[2]), 0);
    EXPECT_EQ(combat_slot_last_target(critters[0]), critters[2]);
    // A critter can't target itself. The refusal leaves the slot alone, as the check after the
    // removal shows.
    EXPECT_EQ(combat_set_last_target(critters[0], critters[0]), -1);
    combat_remove_critter(critters[1]);
    EXPECT_EQ(combat_total_count(), 3);
    EXPECT_EQ(combat_waiting_count(), 3);
    EXPECT_EQ(critters[1]->cid, -1);
    EXPECT_EQ(combat_slot_last_target(critters[0]), critters[2]);
    EXPECT_EQ(ai_combatant_count(), 3);
    // Begun twice: nothing new.
    combat_begin(nullptr);
    // A second begin doesn't gather again; if it did, the removed critter would be back and the
    // count 4.
    EXPECT_EQ(combat_total_count(), 3);

    // Emptied so that the refill done by combat_end can be seen.
    obj_dude->data.critter.ap = 0;
    combat_end();
    EXPECT_FALSE(combat_is_running());
    EXPECT_NE(combat_flags & COMBAT_PLAYER_MAY_ACT, 0);
    EXPECT_EQ(combat_total_count(), 0);
    EXPECT_EQ(obj_dude->data.critter.ap, stat_value(obj_dude, STAT_MAX_ACTION_POINTS));
    for (Object* critter : critters) EXPECT_EQ(critter->cid, -1);
    EXPECT_EQ(combat_slot_last_target(critters[0]), nullptr);
    EXPECT_EQ(ai_combatant_count(), 0);
}

TEST_F(CombatFight, SavedInCombatLoadsTheSameOrderAndSlots) {
    combat_begin(obj_dude);
    ASSERT_TRUE(combat_is_running());
    combat_set_last_target(critters[0], obj_dude);
    combat_slot_set_move_away(critters[2], critters[1]);
    combat_slot_set_round_value(critters[1], 7);
    // Set after combat_begin, which clears this field.
    critters[2]->data.critter.who_hit_me = critters[0];
    // Order and ids are noted now because tearing the fight down takes the ids off the objects.
    std::vector<Object*> order;
    std::vector<int> ids;
    for (int i = 0; i < combat_total_count(); ++i) {
        order.push_back(combat_combatant(i));
        ids.push_back(combat_combatant(i)->cid);
    }
    ASSERT_EQ(save_to("fight.sav"), 0);
    const std::vector<unsigned char> bytes = rules.world().read("fight.sav");
    // 28 words, 112 bytes: the flags, seven header words, four ids at words 8 to 11, then four
    // slot words for each of the four combatants from word 12. The broken files below are cut and
    // patched by these positions.
    ASSERT_EQ(bytes.size(), (1u + 7 + 4 + 4 * 4) * 4);

    // The load handler tears combat down; the object reader brings the ids
    // and the stored enemy back.
    combat_end_on_load();
    EXPECT_FALSE(combat_is_running());
    for (size_t i = 0; i < order.size(); ++i) order[i]->cid = ids[i];
    // The enemy comes back as a combat id, which combat_load turns into a pointer again once the
    // list is known.
    critters[2]->data.critter.who_hit_me_pending = critters[0]->cid;
    ASSERT_EQ(load_from("fight.sav"), 0);
    ASSERT_TRUE(combat_is_running());
    ASSERT_EQ(combat_total_count(), 4);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(combat_combatant(static_cast<int>(i)), order[i]);
    EXPECT_EQ(combat_slot_last_target(critters[0]), obj_dude);
    EXPECT_EQ(combat_slot_move_away(critters[2]), critters[1]);
    EXPECT_EQ(combat_slot_round_value(critters[1]), 7);
    EXPECT_EQ(critters[2]->data.critter.who_hit_me, critters[0]);
    EXPECT_EQ(combat_current_combatant(), obj_dude);

    // Broken files: nothing of them stays and combat does not run.
    const int player_at = static_cast<int>(std::find(order.begin(), order.end(), obj_dude) - order.begin());
    // An id that is surely not the player's: the first in the list, or the second if the player is
    // first.
    const int other = ids[player_at == 0 ? 1 : 0];
    // Each row spoils the good file by a cut, one changed word or two. Keeping 4 * 10 bytes leaves
    // words 0 to 9 and so only two of the four ids. The row with two words gives the player
    // another's id both in word 7 and in the list, so the two places agree and only the repetition
    // is wrong.
    const struct {
        const char* what;
        size_t cut;       // bytes kept (0: all)
        int word, value;  // a word replaced (-1: none)
        int word2 = -1, value2 = 0;
    } cases[] = {
        {"truncated ids", 4 * 10, -1, 0},
        {"truncated slots", bytes.size() - 4, -1, 0},
        {"repeated id", 0, 9, static_cast<int>(ids[0])},
        {"groups above the total", 0, 4, 4},
        {"negative total", 0, 6, -1},
        {"player not among them", 0, 7, 77},
        {"player with another's id", 0, 7, other, 8 + player_at, other},
        {"slot object missing", 0, 12, 4242},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bad = bytes;
        if (c.cut != 0) bad.resize(c.cut);
        if (c.word >= 0) store_be32(&bad[static_cast<size_t>(c.word) * 4], static_cast<uint32_t>(c.value));
        if (c.word2 >= 0) store_be32(&bad[static_cast<size_t>(c.word2) * 4], static_cast<uint32_t>(c.value2));
        rules.world().write("bad.sav", bad);
        // Put back before each load, so that a refusal comes from the file and not from ids lost
        // in the previous pass.
        for (size_t i = 0; i < order.size(); ++i) order[i]->cid = ids[i];
        EXPECT_EQ(load_from("bad.sav"), -1);
        EXPECT_FALSE(combat_is_running());
        EXPECT_EQ(combat_total_count(), 0);
    }
}

TEST_F(CombatFight, ARecordOnAnotherElevationStartsNothing) {
    obj_move_to_tile(critters[0], 20100, 1, nullptr);
    obj_move_to_tile(critters[1], 20102, 1, nullptr);
    // Both fighters stand on elevation 1 while the map shows 0. combat_run refuses such a record
    // before anyone is gathered.
    CombatStart start{critters[0], critters[1], 0, 0, 0, 0, 0x7FFFFFFF, 0, 0, 0};
    EXPECT_EQ(combat_run(&start), -1);
    EXPECT_FALSE(combat_is_running());
    EXPECT_EQ(combat_total_count(), 0);
}

TEST_F(CombatFight, TurnsSkippedByResults) {
    combat_begin(nullptr);
    ASSERT_TRUE(combat_is_running());
    // Losing a turn is used up by the skipped turn, while being knocked out or dead stays. With
    // both DAM_KNOCKED_OUT and DAM_LOSE_TURN set, only the first is left.
    const struct {
        const char* what;
        int32_t results, after;
    } cases[] = {
        {"loses its turn once", DAM_LOSE_TURN, 0},
        {"knocked out", DAM_KNOCKED_OUT, DAM_KNOCKED_OUT},
        {"dead", DAM_DEAD, DAM_DEAD},
        {"knocked out and losing its turn", DAM_KNOCKED_OUT | DAM_LOSE_TURN, DAM_KNOCKED_OUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Object* critter = critters[0];
        critter->data.critter.results = c.results;
        // A skipped turn must not refill the action points, so a value of 7 has to survive. The
        // free move is different: it is zeroed even when the turn is skipped.
        critter->data.critter.ap = 7;
        combat_free_move = 3;
        // 0 lets the fight go on, and the skipped critter still becomes the current combatant. The
        // -1 for the dead player below is the answer that stops it.
        EXPECT_EQ(combat_turn(critter, 0), 0);
        EXPECT_EQ(critter->data.critter.results, c.after);
        EXPECT_EQ(critter->data.critter.ap, 7);
        EXPECT_EQ(combat_current_combatant(), critter);
        EXPECT_EQ(combat_free_move, 0);
    }
    critters[0]->data.critter.results = 0;
    // The player's own turn ends combat when he is dead.
    obj_dude->data.critter.results = DAM_DEAD;
    EXPECT_EQ(combat_turn(obj_dude, 0), -1);
    obj_dude->data.critter.results = 0;
}

TEST_F(CombatFight, APlayerKnockedOutWakesWhenTheFightEnds) {
    combat_begin(nullptr);
    ASSERT_TRUE(combat_is_running());
    obj_dude->data.critter.results = DAM_KNOCKED_OUT;
    // The queued event would wake the player later. combat_end takes it out and clears the bit
    // itself, so he is not left lying after the fight.
    ASSERT_EQ(queue_add(100, obj_dude, nullptr, EVENT_TYPE_KNOCKOUT), 0);
    combat_end();
    EXPECT_FALSE(queue_find(obj_dude, EVENT_TYPE_KNOCKOUT));
    EXPECT_EQ(obj_dude->data.critter.results & DAM_KNOCKED_OUT, 0);
    anim_stop();
    obj_dude->data.critter.results = 0;
    // Recorded as knocked out by someone: he stays down with his events.
    combat_begin(nullptr);
    obj_dude->data.critter.results = DAM_KNOCKED_OUT;
    ASSERT_EQ(queue_add(100, obj_dude, nullptr, EVENT_TYPE_KNOCKOUT), 0);
    // With a critter recorded here, combat_end keeps both the knocked out bit and the queued
    // event.
    combat_set_knocked_out_by(critters[0]);
    combat_end();
    EXPECT_TRUE(queue_find(obj_dude, EVENT_TYPE_KNOCKOUT));
    EXPECT_EQ(obj_dude->data.critter.results, DAM_KNOCKED_OUT);
    queue_remove_this(obj_dude, EVENT_TYPE_KNOCKOUT);
    obj_dude->data.critter.results = 0;
    // This record is reset by hand, together with the event and the results, so that no later test
    // starts with them.
    combat_set_knocked_out_by(nullptr);
}

TEST_F(CombatFight, OutlinesByTeamAndHighlight) {
    // Sharing the player's team gives outline kind 8, the other teams here kind 1. The second
    // argument decides only whether the outline is shown: false still sets the kind but adds the
    // hidden bit.
    critters[1]->data.critter.team = obj_dude->data.critter.team;
    combat_begin(obj_dude);
    ASSERT_TRUE(combat_is_running());
    combat_outline_critter(critters[0], true);
    combat_outline_critter(critters[1], false);
    combat_outline_critter(obj_dude, true);
    EXPECT_EQ(critters[0]->outline & OUTLINE_KIND_MASK, 1);
    EXPECT_EQ(critters[0]->outline & OUTLINE_HIDDEN, 0);
    EXPECT_EQ(critters[1]->outline & OUTLINE_KIND_MASK, 8);
    EXPECT_NE(critters[1]->outline & OUTLINE_HIDDEN, 0);
    // The player gets no outline, even when asked for with true.
    EXPECT_EQ(obj_dude->outline, 0);
    combat_hide_outlines();
    EXPECT_NE(critters[0]->outline & OUTLINE_HIDDEN, 0);
    // The slain are left as they are.
    critters[2]->data.critter.results |= DAM_DEAD;
    combat_outline_critter(critters[2], true);
    // The outline was hidden by combat_hide_outlines, and the call with true does not bring it
    // back for a dead critter.
    EXPECT_NE(critters[2]->outline & OUTLINE_HIDDEN, 0);
    combat_end();
    // Ending the fight clears the whole field, the kind as well as the hidden bit, for the dead
    // critter too.
    for (Object* critter : critters) EXPECT_EQ(critter->outline, 0);
}

}  // namespace
