/*
 * Checks how drug doses change a critter's stats and how the player becomes addicted, goes through
 * withdrawal and is cured. A typical test edits a drug's prototype, uses one loose pill several
 * times, then moves the game clock so that queued events run, and looks at the stats, the pending
 * events and the global variables that hold addictions. The queue, the clock, those variables and
 * the player's perks and traits outlive a test, so the fixture resets or restores them. Rolls that
 * matter are fixed through DiceQueue or by an addiction chance of 100.
 */
#include "rules/item_drug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "platform/files/db.h"
#include "platform/memory/memory.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/perk.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/scripts.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "world/object.h"
#include "world/proto.h"
#include "world/queue.h"

namespace {

constexpr Pid kLimited = 87;    // row 1, dose limit 4
constexpr Pid kHabit = 106;     // row 0
constexpr Pid kCraving = 259;   // row 7, the withdrawal that never ends
constexpr Pid kFree = 0x60;     // no row
constexpr int kPerk = 60;

class Drugs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rules.ok());
        // Global variables 0..299, restored afterwards.
        saved_.assign(game_global_vars(), game_global_vars() + game_global_var_count());
        // All zeros means that no addiction is set at the start. saved_ has to be filled before
        // this call, since loading replaces the values.
        load_globals(std::vector<int32_t>(300, 0));
        start_ = scr_time_ticks();
        queue_clear();
        // Each of these drugs gives +1 perception at once; a stat of -1 marks an unused slot. The
        // withdrawal onset is given in minutes.
        for (Pid pid : {kLimited, kHabit, kCraving, kPidAntidoteDrug, kFree}) {
            ItemDrugData& drug = rules.item_proto(pid, kItemDrug)->item.data.drug;
            drug.stat[0] = STAT_PERCEPTION;
            drug.stat[1] = -1;
            drug.stat[2] = -1;
            drug.amount[0] = 1;
            drug.withdrawal_effect = kPerk;
            drug.withdrawal_onset = 60;
        }
        critter = rules.critter();
        ASSERT_NE(critter, nullptr);
    }
    // The queue is emptied as well as the clock set back, so that no event of this test can run
    // during the next one.
    void TearDown() override {
        queue_clear();
        scr_time_set(start_);
        perk_reset();
        trait_reset();
        critter_pc_flag_clear(PC_FLAG_ADDICTED);
        load_globals(saved_);
    }
    // Goes through the game's own loader: the values are written as text, one number to a line
    // under the header, and read by game_load_info().
    void load_globals(const std::vector<int32_t>& values) {
        std::string text = "GAME_GLOBAL_VARS:\n";
        for (int32_t v : values) text += std::to_string(v) + "\n";
        rules.world().write_text("data\\cellar7.gam", text);
        ASSERT_EQ(game_load_info(), 0);
    }
    // Returns a reference into the prototype, so a change also applies to objects of that pid that
    // already exist.
    static ItemDrugData& drug(Pid pid) {
        Proto* p = nullptr;
        EXPECT_EQ(proto_ptr(pid, &p), 0);
        return p->item.data.drug;
    }
    // Counts the pending events of one type that belong to who; a null from either search ends the
    // walk.
    static int events(Object* who, int type) {
        int n = 0;
        for (void* d = queue_find_first(who, type); d != nullptr; d = queue_find_next(who, type)) n++;
        return n;
    }
    // Null when no withdrawal is pending, so check the count before following the pointer.
    static WithdrawalEvent* withdrawal(Object* who) {
        return static_cast<WithdrawalEvent*>(queue_find_first(who, EVENT_TYPE_WITHDRAWAL));
    }
    // A game minute is 600 ticks, so an hour is 60 * 600 = 36000. The clock has to move first,
    // because queue_process() runs what is due by the current time.
    void advance(int ticks) {
        scr_time_set(scr_time_ticks() + ticks);
        queue_process();
    }

    RulesWorld rules;
    Object* critter = nullptr;
    std::vector<int32_t> saved_;
    int32_t start_ = 0;
};

TEST_F(Drugs, DosesApplyNowAndLaterUpToTheLimit) {
    // The change after 60 minutes takes back the point that the dose gave.
    drug(kLimited).duration1 = 60;
    drug(kLimited).amount1[0] = -1;
    drug(kLimited).duration2 = 120;  // its amounts stay 0: nothing queued
    Object* pill = rules.loose(kLimited);
    const int perception = stat_value(critter, STAT_PERCEPTION);
    for (int dose = 1; dose <= 4; dose++) {
        // One pill serves for all the doses: using it does not destroy it, so the test does that
        // at the end.
        EXPECT_EQ(item_use_drug(critter, pill), 1);
        EXPECT_EQ(stat_value(critter, STAT_PERCEPTION), perception + dose);
        EXPECT_EQ(events(critter, EVENT_TYPE_DRUG), dose);
    }
    // The fifth dose while four are pending does nothing.
    EXPECT_EQ(item_use_drug(critter, pill), 1);
    EXPECT_EQ(stat_value(critter, STAT_PERCEPTION), perception + 4);
    EXPECT_EQ(events(critter, EVENT_TYPE_DRUG), 4);
    // The delayed changes arrive an hour later.
    advance(60 * 600);
    // Four events of -1 each undo the four doses: +4 - 4 = 0.
    EXPECT_EQ(stat_value(critter, STAT_PERCEPTION), perception);
    EXPECT_EQ(events(critter, EVENT_TYPE_DRUG), 0);

    const int32_t stats[3] = {STAT_PERCEPTION, -1, -1};
    const int32_t zero[3] = {0, 0, 0};
    // Changes that are all 0 are refused with -1 and queue nothing, which is why each dose above
    // left one event and not two.
    EXPECT_EQ(item_drug_event_queue(critter, pill, 10, stats, zero), -1);
    EXPECT_EQ(events(critter, EVENT_TYPE_DRUG), 0);
    obj_destroy(pill, nullptr);
}

TEST_F(Drugs, ChangesAndTheirRandomSlot) {
    DiceQueue dice;
    const int agility = stat_value(critter, STAT_AGILITY);
    // A first stat of -2 turns the first two amounts into the range of a roll, here 2 to 4, and
    // the result goes to the stat in the second slot. The roll is fixed at 3, so agility rises by
    // 3.
    const int32_t stats[3] = {-2, STAT_AGILITY, -1};
    const int32_t amounts[3] = {2, 4, 0};
    dice.range(2, 4, 3);
    item_drug_apply(critter, stats, amounts, true);
    EXPECT_EQ(stat_value(critter, STAT_AGILITY), agility + 3);

    // Hit points: healing clears fleeing; a critter below 1 dies.
    critter->data.critter.combat_state = COMBAT_STATE_FLEEING;
    critter->data.critter.hp = 3;
    const int32_t heal[3] = {STAT_CURRENT_HIT_POINTS, -1, -1};
    const int32_t plus[3] = {2, 0, 0};
    item_drug_apply(critter, heal, plus, false);
    EXPECT_EQ(critter_hp(critter), 5);
    EXPECT_EQ(critter->data.critter.combat_state & COMBAT_STATE_FLEEING, 0);
    // 5 - 5 leaves 0 hit points, which is below 1.
    const int32_t minus[3] = {-5, 0, 0};
    item_drug_apply(critter, heal, minus, false);
    EXPECT_NE(critter->data.critter.results & DAM_DEAD, 0);
    Object* pill = rules.loose(kFree);
    EXPECT_EQ(item_use_drug(critter, pill), -1) << "dead";

    Object* robot = rules.critter();
    // A living critter of body type 2 is refused with -1, just as a dead one is.
    RulesWorld::block(robot)->body_type = 2;
    EXPECT_EQ(item_use_drug(robot, pill), -1);
    RulesWorld::block(robot)->body_type = 0;
    obj_destroy(pill, nullptr);
}

TEST_F(Drugs, AddictionChanceAndWithdrawal) {
    drug(kHabit).addiction_chance = 30;
    Object* pill = rules.loose(kHabit);
    // Trait 11 doubles, perk 42 halves: 30 stays 30.
    trait_set_pair(11, -1);
    ASSERT_EQ(perk_add_force(obj_dude, 42), 0);
    DiceQueue dice;
    // A roll hits when it does not exceed the chance: 31 against 30 misses, 30 against 30 addicts.
    dice.d100(31).d100(30);
    EXPECT_EQ(item_use_drug(obj_dude, pill), 1);
    EXPECT_FALSE(item_is_addicted(kHabit));
    EXPECT_EQ(events(obj_dude, EVENT_TYPE_WITHDRAWAL), 0);
    EXPECT_EQ(item_use_drug(obj_dude, pill), 1);
    EXPECT_TRUE(item_is_addicted(kHabit));
    EXPECT_TRUE(item_is_addicted(-1)) << "-1 reads row 0";
    EXPECT_TRUE(critter_pc_flag_test(PC_FLAG_ADDICTED));
    // Addiction sets the global variable, the player's flag and one withdrawal event together.
    // start_pending 1 means that the onset is still ahead.
    ASSERT_EQ(events(obj_dude, EVENT_TYPE_WITHDRAWAL), 1);
    EXPECT_EQ(withdrawal(obj_dude)->start_pending, 1);
    // Addicted already: no further roll.
    EXPECT_EQ(item_use_drug(obj_dude, pill), 1);

    // The onset starts the withdrawal, which lasts 10080 / 2 / 2 minutes.
    advance(60 * 600);
    // The onset event has given way to one with start_pending 0, which will end the withdrawal.
    ASSERT_EQ(events(obj_dude, EVENT_TYPE_WITHDRAWAL), 1);
    EXPECT_EQ(withdrawal(obj_dude)->start_pending, 0);
    // 10080 halved twice is 2520 minutes, or 1512000 ticks, counted from the time the onset ran.
    EXPECT_EQ(queue_next_time(), static_cast<uint32_t>(scr_time_ticks() + 2520 * 600));
    advance(2520 * 600);
    EXPECT_EQ(events(obj_dude, EVENT_TYPE_WITHDRAWAL), 0);
    EXPECT_FALSE(item_is_addicted(kHabit));
    EXPECT_FALSE(critter_pc_flag_test(PC_FLAG_ADDICTED));
    obj_destroy(pill, nullptr);
}

TEST_F(Drugs, ADoseDuringWithdrawalRestartsItsOnset) {
    // With a chance of 100 a d100 roll cannot miss, so no dice are queued.
    drug(kHabit).addiction_chance = 100;
    Object* pill = rules.loose(kHabit);
    ASSERT_EQ(item_use_drug(obj_dude, pill), 1);
    advance(60 * 600);
    ASSERT_EQ(withdrawal(obj_dude)->start_pending, 0);
    // This puts the next dose one minute into the withdrawal.
    advance(600);
    EXPECT_EQ(item_use_drug(obj_dude, pill), 1);
    // The running event is replaced, not joined by a second one: the count stays 1, start_pending
    // is 1 again and the onset is a full 60 minutes away.
    ASSERT_EQ(events(obj_dude, EVENT_TYPE_WITHDRAWAL), 1);
    EXPECT_EQ(withdrawal(obj_dude)->start_pending, 1);
    EXPECT_EQ(withdrawal(obj_dude)->drug, kHabit);
    EXPECT_EQ(queue_next_time(), static_cast<uint32_t>(scr_time_ticks() + 60 * 600));
    // A drug of another group leaves it alone.
    EXPECT_EQ(item_use_drug(obj_dude, rules.give(obj_dude, kLimited)), 1);
    EXPECT_EQ(events(obj_dude, EVENT_TYPE_WITHDRAWAL), 1);
    obj_destroy(pill, nullptr);
}

TEST_F(Drugs, AddictionRowsAndTheCure) {
    // A row leads to the number of the global variable that holds its addiction; a drug without a
    // row gives -1 and does not count as addicting.
    EXPECT_EQ(item_addiction_gvar(kLimited), 22);
    EXPECT_EQ(item_addiction_gvar(125), 26);
    EXPECT_EQ(item_addiction_gvar(kFree), -1);
    EXPECT_FALSE(item_is_addicted(kFree));
    // 22 belongs to kLimited and 296 to row 7. Clearing one addiction must leave the flag up while
    // another is set.
    game_set_global_var(22, 1);
    game_set_global_var(296, 1);
    critter_pc_flag_set(PC_FLAG_ADDICTED);
    item_addiction_clear(kLimited);
    EXPECT_EQ(game_get_global_var(22), 0);
    EXPECT_TRUE(critter_pc_flag_test(PC_FLAG_ADDICTED)) << "row 7 still set";

    // 260 cures the addiction to 259; without it, 260 is an ordinary drug.
    Object* cure = rules.loose(kPidAntidoteDrug);
    // A result of 0 tells that the dose went into the cure; the ordinary use below returns 1.
    EXPECT_EQ(item_use_drug(obj_dude, cure), 0);
    EXPECT_FALSE(item_is_addicted(kCraving));
    EXPECT_FALSE(critter_pc_flag_test(PC_FLAG_ADDICTED));
    const int perception = stat_value(obj_dude, STAT_PERCEPTION);
    EXPECT_EQ(item_use_drug(obj_dude, cure), 1);
    EXPECT_EQ(stat_value(obj_dude, STAT_PERCEPTION), perception + 1);

    // The withdrawal from 259 never ends by itself.
    drug(kCraving).addiction_chance = 100;
    drug(kCraving).withdrawal_effect = kPerkNeverEndingWithdrawal;
    Object* craving = rules.give(obj_dude, kCraving);
    ASSERT_EQ(item_use_drug(obj_dude, craving), 1);
    // The onset runs, but with this perk no ending event is queued, so another 10080 minutes
    // change nothing.
    advance(60 * 600);
    advance(10080 * 600);
    EXPECT_EQ(events(obj_dude, EVENT_TYPE_WITHDRAWAL), 0);
    EXPECT_TRUE(item_is_addicted(kCraving));
    EXPECT_EQ(item_use_drug(obj_dude, cure), 0);
    EXPECT_FALSE(item_is_addicted(kCraving));
    obj_destroy(cure, nullptr);
}

TEST_F(Drugs, LeavingTheMapSettlesOthersOnly) {
    Object* pill = rules.loose(kHabit);
    drug(kHabit).duration1 = 30;
    drug(kHabit).amount1[0] = 1;
    drug(kHabit).addiction_chance = 100;
    const int perception = stat_value(critter, STAT_PERCEPTION);
    ASSERT_EQ(item_use_drug(critter, pill), 1);
    ASSERT_EQ(item_use_drug(obj_dude, pill), 1);
    // Half an hour brings the first dose to +1 at once and +1 later, while the onset at 60 minutes
    // is still ahead.
    advance(60 * 600 - 30 * 600);  // the delayed changes ran
    EXPECT_EQ(stat_value(critter, STAT_PERCEPTION), perception + 2);
    // The second dose makes +3 and leaves one more +1 waiting, which queue_leaving_map() applies
    // to reach +4.
    ASSERT_EQ(item_use_drug(critter, pill), 1);
    queue_leaving_map();
    // The critter's pending change came at once; the player keeps its events.
    EXPECT_EQ(stat_value(critter, STAT_PERCEPTION), perception + 4);
    EXPECT_EQ(events(critter, EVENT_TYPE_DRUG), 0);
    EXPECT_EQ(events(critter, EVENT_TYPE_WITHDRAWAL), 0);
    EXPECT_EQ(events(obj_dude, EVENT_TYPE_WITHDRAWAL), 1);
    obj_destroy(pill, nullptr);
}

TEST_F(Drugs, EventDataRoundTrips) {
    DrugEvent drug_event{kHabit, {1, 2, -1}, {5, -6, 7}};
    WithdrawalEvent withdrawal_event{1, kHabit, kPerk};
    File* out = db_open("events.sav", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(item_drug_event_write(out, &drug_event), 0);
    EXPECT_EQ(item_withdrawal_event_write(out, &withdrawal_event), 0);
    db_close(out);
    const std::vector<unsigned char> bytes = rules.world().read("events.sav");
    // Nine 32-bit integers: three stats and three amounts for the drug event, three fields for the
    // withdrawal, 9 * 4 = 36.
    ASSERT_EQ(bytes.size(), 36u);

    File* in = db_open("events.sav", "rb");
    ASSERT_NE(in, nullptr);
    void* data = nullptr;
    // The reader allocates the event and hands it to the caller, who frees it with mem_free().
    ASSERT_EQ(item_drug_event_read(in, &data), 0);
    auto* read_drug = static_cast<DrugEvent*>(data);
    EXPECT_EQ(read_drug->drug, 0) << "the saved form has no drug";
    EXPECT_EQ(read_drug->stats[2], -1);
    EXPECT_EQ(read_drug->amounts[1], -6);
    mem_free(data);
    ASSERT_EQ(item_withdrawal_event_read(in, &data), 0);
    auto* read_withdrawal = static_cast<WithdrawalEvent*>(data);
    EXPECT_EQ(read_withdrawal->start_pending, 1);
    EXPECT_EQ(read_withdrawal->drug, kHabit);
    EXPECT_EQ(read_withdrawal->perk, kPerk);
    mem_free(data);
    // Cleared first, so that the check after the failed read shows that no pointer was handed
    // back.
    data = nullptr;
    EXPECT_EQ(item_withdrawal_event_read(in, &data), -1) << "at the end";
    EXPECT_EQ(data, nullptr);
    db_close(in);

    // A bad perk from a file does nothing and the event goes.
    WithdrawalEvent bad{0, kHabit, 119};
    EXPECT_EQ(perform_withdrawal_start(critter, &bad), 0);
    bad.start_pending = 1;
    EXPECT_EQ(perform_withdrawal_start(critter, &bad), 0);
    EXPECT_EQ(events(critter, EVENT_TYPE_WITHDRAWAL), 0);
}

}  // namespace
