// Game opcodes of a critter's condition, damage and death, run through
// script procedures against the real rules.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "rules/ai_packet.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/opcode_harness.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "platform/files/config.h"
#include "platform/ui/input.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object_place.h"
#include "world/art.h"
#include "world/anim.h"
#include "world/object.h"
#include "writers/ai_sample.h"
#include "writers/art_sample.h"
#include "writers/message_writer.h"
#include "writers/proto_writer.h"

namespace {

// Each test starts with a player and a critter at full hit points and one item that is not a
// critter. It sends opcodes through run or run1, then judges them by the fields of the objects,
// the returned value and the lines a DebugCapture collects. Opcodes that need several steps or a
// script's own critter go to the harness directly.
class CritterOpcodes : public ::testing::Test {
  protected:
    CritterOpcodes() : runner("case.int\n"), harness(runner) {}
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, but TearDown still runs, so made may hold
        // fewer objects than usual there.
        ASSERT_TRUE(runner.started());
        stat_reset();
        skill_reset();
        perk_reset();
        trait_reset();
        critter_reset();
        RulesWorld::reset_block(obj_dude, 5);
        // The maximum is read from the rules after the block is reset, and not written as a fixed
        // number; the healing test compares against the same stat.
        obj_dude->data.critter.hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
        critter = make(kSampleCritterPid, kArtCritters);
        ASSERT_NE(critter, nullptr);
        RulesWorld::reset_block(critter, 5);
        critter->data.critter.hp = stat_value(critter, STAT_MAX_HIT_POINTS);
        // The injury and flee tests compare these two words whole, so they have to start without a
        // bit set.
        critter->data.critter.results = 0;
        critter->data.critter.combat_state = 0;
        item = make(kSampleMiscItemPid, kArtItems);
        ASSERT_NE(item, nullptr);
    }
    void TearDown() override {
        // Whatever make returned is destroyed here. A test whose opcode destroys its victims must
        // create them with obj_create instead, or they would be destroyed twice.
        for (Object* obj : made) obj_destroy(obj, nullptr);
        // The player is not in made and outlives the test, so what the poison and radiation
        // opcodes put on it is taken off by hand.
        obj_dude->data.critter.poison = 0;
        obj_dude->data.critter.radiation = 0;
        stat_reset();
        skill_reset();
        perk_reset();
        trait_reset();
        critter_reset();
    }
    // Returns null when the object cannot be created, and registers it for TearDown only on
    // success. The object is not placed on a tile; tests that need it on the map move it there.
    Object* make(int32_t pid, int art_type) {
        Object* obj = nullptr;
        if (obj_create(&obj, art_fid_make(art_type, 0, 0, 0, 0), pid) == -1) return nullptr;
        made.push_back(obj);
        return obj;
    }
    // Runs one opcode and also checks that the program ended neither in error nor blocked, so each
    // call through here tests that much. The checks are EXPECT because ASSERT needs a function
    // returning void; a caller can therefore get null back.
    ScriptProgram* run(int32_t opcode, const std::vector<OpValue>& args, int results = 0) {
        ScriptProgram* p = harness.run(opcode, args, results);
        EXPECT_NE(p, nullptr);
        if (p != nullptr) {
            EXPECT_EQ(p->flags & (kProgramError | kProgramBlocked), 0);
        }
        return p;
    }
    int32_t run1(int32_t opcode, const std::vector<OpValue>& args) {
        ScriptProgram* p = run(opcode, args, 1);
        // INT_MIN stands for a program that did not come back; no comparison in these tests
        // expects it, so the failure shows.
        return p != nullptr ? harness.result(p) : INT_MIN;
    }
    // Scripts hold objects as integer references and not as pointers. The plain I(0) used in the
    // tests is the null reference.
    static OpValue O(Object* obj) { return I(scr_obj_ref(obj)); }

    // Declared before the harness because members are built in the order of declaration and the
    // harness is constructed from the runner.
    ScriptRunner runner;
    OpcodeHarness harness;
    Object* critter = nullptr;
    Object* item = nullptr;
    std::vector<Object*> made;
};

// The answer is 0 for standing, 1 for dead and 2 for down or out of action, with the injury bits
// or-ed in. A crippled right leg on animation 49 gives 2 | DAM_CRIP_LEG_RIGHT, but a critter
// knocked out with a crippled leg gives a bare 2. Zero hit points give 1 even when only the
// knocked-out bit is set.
TEST_F(CritterOpcodes, StateOfACritter) {
    struct Case {
        const char* what;
        int anim;
        int32_t results;
        int hp;
        int32_t expected;
    };
    const Case cases[] = {
        {"standing", 0, 0, 10, 0},
        {"standing crippled and blind", 0, DAM_CRIP_ARM_LEFT | DAM_BLIND, 10, DAM_CRIP_ARM_LEFT | DAM_BLIND},
        {"lying on the back", 48, DAM_KNOCKED_DOWN, 10, 2},
        {"lying on the front with a crippled leg", 49, DAM_CRIP_LEG_RIGHT, 10, 2 | DAM_CRIP_LEG_RIGHT},
        {"knocked out", 48, DAM_KNOCKED_OUT | DAM_CRIP_LEG_LEFT, 10, 2},
        {"losing its turn", 0, DAM_LOSE_TURN, 10, 2},
        {"dead", 48, DAM_DEAD, 0, 1},
        {"knocked out without hit points", 48, DAM_KNOCKED_OUT, 0, 1},
    };
    for (const Case& c : cases) {
        // The animation number is packed into the fid. The case lying on the front carries no
        // knocked-down bit, so its 2 comes from animation 49.
        critter->fid = art_fid_make(kArtCritters, 0, c.anim, 0, 0);
        critter->data.critter.results = c.results;
        critter->data.critter.hp = c.hp;
        EXPECT_EQ(run1(0x80FB, {O(critter)}), c.expected) << c.what;
    }
    DebugCapture log;
    // An item and a null reference both answer 1, the same as a dead critter. For the null
    // reference a log line is required as well.
    EXPECT_EQ(run1(0x80FB, {O(item)}), 1);
    EXPECT_EQ(run1(0x80FB, {I(0)}), 1);
    EXPECT_TRUE(log.contains("op_critter_state: obj is NULL"));
}

// Bit 0x800000 in the flags turns the opcode from injuring to healing. Before = left leg | blind
// with flags 0x800000 | left leg leaves blind alone. Without that bit the flags are added, but
// only those that are injuries: dead and knocked out are dropped, and healing with the wide mask
// 0x7F does not raise a knocked-down critter.
TEST_F(CritterOpcodes, InjuriesAndFleeing) {
    struct Case {
        const char* what;
        int32_t before;
        int32_t flags;
        int32_t after;
    };
    const Case cases[] = {
        {"cripple a leg", 0, DAM_CRIP_LEG_LEFT, DAM_CRIP_LEG_LEFT},
        {"heal a leg", DAM_CRIP_LEG_LEFT | DAM_BLIND, 0x800000 | DAM_CRIP_LEG_LEFT, DAM_BLIND},
        {"bits outside the injuries do not count", 0, DAM_DEAD | DAM_KNOCKED_OUT | DAM_CRIP_ARM_RIGHT,
         DAM_CRIP_ARM_RIGHT},
        {"healing leaves other bits", DAM_KNOCKED_DOWN | DAM_CRIP_ARM_LEFT, 0x800000 | 0x7F, DAM_KNOCKED_DOWN},
    };
    for (const Case& c : cases) {
        // The word is overwritten for each case, so no case builds on the result of the one
        // before.
        critter->data.critter.results = c.before;
        run(0x8127, {O(critter), I(c.flags)});
        EXPECT_EQ(critter->data.critter.results, c.after) << c.what;
    }
    // The player's arms redraw the bar's hands (no bar here: nothing to see).
    run(0x8127, {O(obj_dude), I(DAM_CRIP_ARM_LEFT)});
    EXPECT_EQ(obj_dude->data.critter.results & DAM_CRIP_ARM_LEFT, DAM_CRIP_ARM_LEFT);
    // The same bit with 0x800000 added heals the arm again, so both directions run on the player.
    run(0x8127, {O(obj_dude), I(0x800000 | DAM_CRIP_ARM_LEFT)});
    EXPECT_EQ(obj_dude->data.critter.results & DAM_CRIP_ARM_LEFT, 0);

    run(0x8152, {O(critter), I(1)});
    // The whole word is compared, which holds because SetUp left it at 0: fleeing sets its own
    // state and nothing else.
    EXPECT_EQ(critter->data.critter.combat_state, COMBAT_STATE_FLEEING);
    EXPECT_EQ(run1(0x8151, {O(critter)}), 1);
    run(0x8152, {O(critter), I(0)});
    EXPECT_EQ(run1(0x8151, {O(critter)}), 0);

    // Other objects keep their own words 15 and 17.
    item->data.critter.combat_state = 0x1230;
    // Both words are compared whole afterwards, so a single bit set or cleared by either opcode on
    // the item would show.
    item->data.critter.results = 0x4560;
    run(0x8152, {O(item), I(1)});
    run(0x8127, {O(item), I(DAM_CRIP_LEG_LEFT | DAM_BLIND)});
    EXPECT_EQ(item->data.critter.combat_state, 0x1230);
    EXPECT_EQ(item->data.critter.results, 0x4560);
    // Even with the very word a fleeing critter carries, an item answers 0: the kind of object
    // counts before the state word does.
    item->data.critter.combat_state = COMBAT_STATE_FLEEING;
    EXPECT_EQ(run1(0x8151, {O(item)}), 0);

    DebugCapture log;
    run(0x8127, {I(0), I(DAM_BLIND)});
    EXPECT_TRUE(log.contains("op_critter_injure: obj is NULL"));
    run(0x8152, {I(0), I(1)});
    EXPECT_TRUE(log.contains("op_critter_set_flee_state: obj is NULL"));
    EXPECT_EQ(run1(0x8151, {I(0)}), 0);
    EXPECT_TRUE(log.contains("op_critter_is_fleeing: obj is NULL"));
}

TEST_F(CritterOpcodes, HitPointsPoisonAndRadiation) {
    // Starting at 5, healing 3 must give exactly 8; the opcode itself answers 0 for success and
    // not the new hit points.
    obj_dude->data.critter.hp = 5;
    EXPECT_EQ(run1(0x80E8, {O(obj_dude), I(3)}), 0);
    EXPECT_EQ(critter_hp(obj_dude), 8);
    // 8 + INT_MAX does not fit an int, so this passes only if the healing stops at the maximum
    // instead of wrapping to a negative number.
    EXPECT_EQ(run1(0x80E8, {O(obj_dude), I(INT_MAX)}), 0);
    EXPECT_EQ(critter_hp(obj_dude), stat_value(obj_dude, STAT_MAX_HIT_POINTS));
    DebugCapture log;
    // A null object is told apart by its answer as well: -1 here against 0 for a healing that
    // worked.
    EXPECT_EQ(run1(0x80E8, {I(0), I(3)}), -1);
    EXPECT_TRUE(log.contains("op_critter_heal: obj is NULL"));

    run(0x8122, {O(obj_dude), I(20)});
    const int poisoned = critter_poison_level(obj_dude);
    // How much of the 20 arrives is left to the rules. The test asks only for some poison, and
    // then that the script's query agrees with the rules' own level.
    EXPECT_GT(poisoned, 0);
    EXPECT_EQ(run1(0x8123, {O(obj_dude)}), poisoned);
    // The same call on a critter other than the player is refused by the rules, and the opcode
    // reports the refusal without stopping the program.
    run(0x8122, {O(critter), I(20)});
    EXPECT_TRUE(log.contains("\nScript Error: poison: adjust failed!"));
    // The query answers 0 both for an item and for null, so only the two different log lines tell
    // the cases apart.
    EXPECT_EQ(run1(0x8123, {O(item)}), 0);
    EXPECT_TRUE(log.contains("\nScript Error: get_poison: who is not a critter!"));
    EXPECT_EQ(run1(0x8123, {I(0)}), 0);
    EXPECT_TRUE(log.contains("op_get_poison: obj is NULL"));

    run(0x80FD, {O(obj_dude), I(50)});
    const int rads = critter_rads_level(obj_dude);
    EXPECT_GT(rads, 0);
    run(0x80FE, {O(obj_dude), I(4)});
    // A loss is taken in full, so the level falls by exactly 4, while the gain above is only known
    // to be positive.
    EXPECT_EQ(critter_rads_level(obj_dude), rads - 4);
    // The most negative amount negates without overflow (a gain that
    // resistance cuts down).
    run(0x80FE, {O(obj_dude), I(INT_MIN)});
    EXPECT_GT(critter_rads_level(obj_dude), rads - 4);
    // Taking away far more than there is must end at 0 and not below it.
    run(0x80FE, {O(obj_dude), I(INT_MAX)});
    EXPECT_EQ(critter_rads_level(obj_dude), 0);
    run(0x80FD, {I(0), I(1)});
    EXPECT_TRUE(log.contains("op_radiation_inc: obj is NULL"));
    run(0x80FE, {I(0), I(1)});
    EXPECT_TRUE(log.contains("op_radiation_dec: obj is NULL"));
}

TEST_F(CritterOpcodes, KillingOneCritter) {
    // The critter gets a tile first, because make leaves it off the map.
    obj_move_to_tile(critter, 20100, 0, nullptr);
    run(0x80ED, {O(critter), I(48)});
    EXPECT_TRUE(critter_is_slain(critter));
    EXPECT_NE(critter->data.critter.results & DAM_DEAD, 0);
    DebugCapture log;
    run(0x80ED, {I(0), I(48)});
    EXPECT_TRUE(log.contains("op_kill_critter: obj is NULL"));

    // Killing the program's own critter stops the program there.
    Object* self = make(kSampleCritterPid, kArtCritters);
    RulesWorld::reset_block(self, 5);
    self->data.critter.hp = 10;
    self->data.critter.results = 0;
    obj_move_to_tile(self, 20102, 0, nullptr);
    // Two steps in one program: the first kills the script's own critter, the second would leave a
    // result. The callback sets self on the record before the program runs; without it the opcode
    // would see just another critter. The halted flag together with a result of 0 shows that the
    // second step never ran.
    ScriptProgram* p = harness.run_steps({{0x80ED, {O(self), I(48)}, 0}, {0x80B4, {I(7), I(7)}, 1}}, true,
                                         [&](ScriptRecord* r) { r->self = scr_obj_ref(self); });
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(critter_is_slain(self));
    EXPECT_NE(p->flags & kProgramHalted, 0);
    EXPECT_EQ(p->flags & kProgramBlocked, 0);
    EXPECT_EQ(harness.result(p), 0);
}

// Kind 0 removes the critters of the pid from the map, while kinds 1 and 2 leave their bodies.
// With three victims, one of them hidden, one is left on the map after kind 0 and three after the
// others; in each case exactly one is alive.
TEST_F(CritterOpcodes, KillingEveryCritterOfAPid) {
    struct Case {
        int kind;
        int violence;
    };
    for (const Case& c : {Case{0, 3}, Case{1, 2}, Case{1, 3}, Case{2, 3}}) {
        config_set_int(&game_config, "preferences", "violence_level", c.violence);
        std::vector<Object*> victims;
        for (int i = 0; i < 3; ++i) {
            Object* obj = nullptr;
            // Created without make, since kind 0 destroys the visible victims itself and TearDown
            // would then destroy them again.
            ASSERT_EQ(obj_create(&obj, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
            RulesWorld::reset_block(obj, 5);
            obj->data.critter.hp = 10;
            obj->data.critter.results = 0;
            obj_move_to_tile(obj, 20200 + i, 0, nullptr);
            victims.push_back(obj);
        }
        // Hidden critters are passed over by the opcode, so the third victim must live in every
        // case.
        victims[2]->flags |= OBJECT_HIDDEN;
        // The header starts at 0 and the script clock at 5000, so the 5000 read back below must
        // have been written by the opcode.
        map_header()->time = 0;
        scr_time_set(5000);
        run(0x80EE, {I(kSampleCritterPid), I(c.kind)});
        EXPECT_EQ(map_header()->time, 5000) << c.kind;
        int alive = 0;
        int on_map = 0;
        // The survivors are counted by walking the map and not through victims, because after kind
        // 0 two of those pointers are dead.
        for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
            if (obj->pid != kSampleCritterPid) continue;
            ++on_map;
            if (!critter_is_slain(obj)) ++alive;
        }
        // The hidden one lives; the test's own critter is off the map.
        EXPECT_EQ(alive, 1) << c.kind;
        EXPECT_EQ(on_map, c.kind == 0 ? 1 : 3) << c.kind;
        EXPECT_FALSE(critter_is_slain(victims[2]));
        for (Object* obj : victims) {
            // After kind 0 only the hidden victim still exists; after the other kinds the bodies
            // go too, or the next case would count them.
            if (c.kind != 0 || obj == victims[2]) obj_destroy(obj, nullptr);
        }
    }
    // The map header outlives the test, so the time written by the opcode is taken back.
    map_header()->time = 0;
}

// Kind 1 takes the death animations of its table in turn, every entry once
// before the first comes again.
TEST_F(CritterOpcodes, KillingEveryCritterOfAPidTakesTheDeathsInTurn) {
    // Frame files of the violent deaths the table names.
    for (const char* letters : {"rd", "re", "rf", "rg", "ri", "rl", "ro", "rp"}) {
        // The letter pair follows the base name, so the first file is art\critters\hmwarrrd.frm.
        runner.world().write(std::string("art\\critters\\hmwarr") + letters + ".frm",
                             art_sample_critter_anim(4, false, 10, 0x68, 2));
    }
    config_set_int(&game_config, "preferences", "violence_level", 3);
    std::vector<Object*> victims;
    // The table has eleven entries, so thirteen victims go once through it and two further, enough
    // to see it begin again with 62 and 51.
    for (int i = 0; i < 13; ++i) {
        // Here make is right: kind 1 leaves the bodies, which TearDown then destroys.
        Object* obj = make(kSampleCritterPid, kArtCritters);
        ASSERT_NE(obj, nullptr);
        RulesWorld::reset_block(obj, 5);
        obj->data.critter.hp = 10;
        obj->data.critter.results = 0;
        ASSERT_EQ(obj_move_to_tile(obj, 20200 + i, 0, nullptr), 0);
        victims.push_back(obj);
    }
    run(0x80EE, {I(kSampleCritterPid), I(1)});
    const int expected[] = {62, 51, 52, 53, 63, 62, 54, 56, 59, 62, 63, 62, 51};
    for (size_t i = 0; i < victims.size(); ++i) {
        EXPECT_TRUE(critter_is_slain(victims[i])) << i;
        // Bits 16 to 23 of the fid hold the animation number. The comparison goes by position, so
        // it also fixes the order in which the opcode visits the victims.
        EXPECT_EQ((victims[i]->fid >> 16) & 0xFF, expected[i]) << i;
    }
}

// A critter of the pid that is in the fight leaves it before it dies or is
// destroyed, so the fight ends without touching it.
TEST_F(CritterOpcodes, KillingEveryCritterOfAPidDuringCombat) {
    runner.world().write_text("data\\ai.txt", ai_sample_text());
    runner.world().write_text("text\\english\\game\\combatai.msg", message_file_text(combatai_sample_entries()));
    // Both files are written first, so that ai_init has packets and messages to load.
    ASSERT_EQ(ai_init(), 0);
    const int saved_elevation = map_elevation;
    map_elevation = 0;
    // The clean-up also runs when an ASSERT leaves the test early, and it runs before TearDown
    // destroys the bystander. A fight still going is ended before the combat state and the AI are
    // cleared.
    ScopeExit end([&] {
        if (combat_is_running()) combat_end();
        task_remove(anim_idle_tick);
        combat_clear_state();
        ai_exit();
        map_elevation = saved_elevation;
    });
    // A critter of another pid, which the opcode must leave both alive and in the fight.
    Object* bystander = make(kSampleTraderPid, kArtCritters);
    ASSERT_NE(bystander, nullptr);
    ASSERT_EQ(obj_move_to_tile(bystander, 20190, 0, nullptr), 0);
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        std::vector<Object*> victims;
        for (int i = 0; i < 3; ++i) {
            Object* obj = nullptr;
            ASSERT_EQ(obj_create(&obj, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
            RulesWorld::reset_block(obj, 5);
            obj->data.critter.hp = 10;
            obj->data.critter.results = 0;
            ASSERT_EQ(obj_move_to_tile(obj, 20200 + i, 0, nullptr), 0);
            victims.push_back(obj);
        }
        combat_begin(nullptr);
        ASSERT_TRUE(combat_is_running());
        // Three victims and the bystander make 4; the fixture's own critter is on no tile and does
        // not count.
        ASSERT_EQ(combat_total_count(), 4);
        run(0x80EE, {I(kSampleCritterPid), I(kind)});
        // Checked while the fight still runs: the victims have to leave the list within the
        // opcode, not at the end of combat.
        ASSERT_EQ(combat_total_count(), 1);
        EXPECT_EQ(combat_combatant(0), bystander);
        combat_end();
        EXPECT_FALSE(combat_is_running());
        // Kind 0 has destroyed its victims already. For the others the bodies are removed, because
        // the next round puts new critters on the same tiles.
        if (kind != 0) {
            for (Object* obj : victims) obj_destroy(obj, nullptr);
        }
    }
}

// The arguments are object, kind, number and amount. Kind 0 is a perk, kind 1 a field of the
// critter, and kind 2 is refused. The answer is -1 both for the perk that is added and for the
// null object, so the tests look at the rank, the fields and the log instead.
TEST_F(CritterOpcodes, AddingTraits) {
    const int before = perk_get_rank(obj_dude, 2);
    DebugCapture log;
    EXPECT_EQ(harness.result(run(0x8102, {O(obj_dude), I(0), I(2), I(5)}, 1)), -1);
    // The amount 5 still gives a single rank: it says only that the perk is to be added, not how
    // often.
    EXPECT_EQ(perk_get_rank(obj_dude, 2), before + 1);
    EXPECT_TRUE(log.contains("\nintextra::critter_add_trait: Adding Perk "));
    // An amount of 0 takes one rank away. The second such call finds the rank back where it began,
    // and is refused and logged.
    run(0x8102, {O(obj_dude), I(0), I(2), I(0)}, 1);
    EXPECT_EQ(perk_get_rank(obj_dude, 2), before);
    run(0x8102, {O(obj_dude), I(0), I(2), I(0)}, 1);
    EXPECT_TRUE(log.contains("op_critter_add_trait: per_sub failed"));
    // These numbers have no perk. The name in the log line is then empty, which leaves the two
    // spaces in "Adding Perk  to ", and the number itself is reported after the failure.
    for (int32_t perk : {-1, 119, INT_MIN}) {
        log.clear();
        run(0x8102, {O(critter), I(0), I(perk), I(1)}, 1);
        EXPECT_TRUE(log.contains("Adding Perk  to ")) << perk;
        EXPECT_TRUE(log.contains("op_critter_add_trait: perk_add_force failed")) << perk;
        EXPECT_TRUE(log.contains("Perk: " + std::to_string(perk))) << perk;
    }
    // Within kind 1, number 5 sets the AI packet and number 6 the team.
    run(0x8102, {O(critter), I(1), I(5), I(3)}, 1);
    EXPECT_EQ(critter->data.critter.ai_packet, 3);
    run(0x8102, {O(critter), I(1), I(6), I(4)}, 1);
    EXPECT_EQ(critter->data.critter.team, 4);
    // Party members keep their team.
    const int team = obj_dude->data.critter.team;
    // team + 3 differs from the present team whatever that is, so a change could not go unnoticed.
    run(0x8102, {O(obj_dude), I(1), I(6), I(team + 3)}, 1);
    EXPECT_EQ(obj_dude->data.critter.team, team);
    run(0x8102, {O(critter), I(2), I(1), I(1)}, 1);
    EXPECT_TRUE(log.contains("op_critter_add_trait: Trait out of range"));
    // Other objects are left alone.
    log.clear();
    run(0x8102, {O(item), I(1), I(5), I(9)}, 1);
    EXPECT_FALSE(log.contains("Script Error"));
    EXPECT_EQ(harness.result(run(0x8102, {I(0), I(0), I(2), I(1)}, 1)), -1);
    EXPECT_TRUE(log.contains("op_critter_add_trait: obj is NULL"));
}

}  // namespace
