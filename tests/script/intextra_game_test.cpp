// Game opcodes of fights and the party, sound names, fades, the interface
// switch, the end of the game and the metarules, run through script
// procedures on the small world.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/main.h"
#include "platform/files/config.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/item_weapon.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"
#include "support/debug_capture.h"
#include "support/opcode_harness.h"
#include "support/rules_world.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/queue.h"
#include "writers/proto_writer.h"

namespace {

// Each test gets two healthy critters four tiles apart, as attacker and target. Many opcodes here
// do not act at once but post a request, so tests look at the request word and its data, at flags
// such as QuitRequest, or at the log. All of these are global, and TearDown puts them back.
class GameOpcodes : public ::testing::Test {
  protected:
    GameOpcodes() : runner("case.int\n"), harness(runner) {}
    void SetUp() override {
        ASSERT_TRUE(runner.started());
        // The request word outlives a program, so a request left by earlier code would look like
        // one posted by the test.
        scr_requests_clear();
        attacker = critter(20100);
        target = critter(20104);
    }
    void TearDown() override {
        // Some tests set the running flag by hand without beginning a fight, so it is also cleared
        // by hand.
        combat_flags &= ~COMBAT_RUNNING;
        QuitRequest = 0;
        scr_requests_clear();
        // Queued events refer to objects, so they are dropped before the objects are destroyed.
        queue_clear();
        for (int32_t ref : refs) {
            // References are kept instead of pointers because some opcodes destroy objects: such a
            // reference gives null here and is passed over. An object held by an owner is not
            // destroyed on its own.
            Object* live = scr_obj_deref(ref);
            if (live != nullptr && live->owner == nullptr) obj_destroy(live, nullptr);
        }
    }
    // With the default tile of -1 the object stays off the map. The reference is stored before the
    // move, so the object is cleaned up wherever it ends.
    Object* make(int32_t pid, Fid fid, int tile = -1) {
        Object* obj = nullptr;
        if (obj_create(&obj, fid, pid) == -1) return nullptr;
        refs.push_back(scr_obj_ref(obj));
        if (tile != -1) obj_move_to_tile(obj, tile, 0, nullptr);
        return obj;
    }
    Object* critter(int tile) {
        Object* obj = make(kSampleCritterPid, art_fid_make(kArtCritters, 0, 0, 0, 0), tile);
        // Every field that the attack opcodes check for a refusal, or change, gets a known value,
        // so a test has to set only the one it is about.
        RulesWorld::reset_block(obj, 5);
        obj->data.critter.hp = 20;
        obj->data.critter.results = 0;
        obj->data.critter.combat_state = 0;
        obj->data.critter.who_hit_me = nullptr;
        return obj;
    }
    Object* item(int32_t pid, int tile = -1) { return make(pid, art_fid_make(kArtItems, 0, 0, 0, 0), tile); }
    // The program has a record here, but its self is empty unless a setup fills it in. Several
    // cases rely on that to get a script without a critter of its own.
    ScriptProgram* run(int32_t opcode, const std::vector<OpValue>& args, int results = 0,
                       const OpcodeHarness::Setup& setup = nullptr) {
        ScriptProgram* p = harness.run(opcode, args, results, true, setup);
        EXPECT_NE(p, nullptr);
        if (p != nullptr) {
            EXPECT_EQ(p->flags & (kProgramError | kProgramBlocked), 0);
        }
        return p;
    }
    int32_t run1(int32_t opcode, const std::vector<OpValue>& args) {
        ScriptProgram* p = run(opcode, args, 1);
        return p != nullptr ? harness.result(p) : INT_MIN;
    }
    std::string text1(int32_t opcode, const std::vector<OpValue>& args) {
        ScriptProgram* p = run(opcode, args, 1);
        return p != nullptr ? harness.text(p) : "<none>";
    }
    static OpValue O(Object* obj) { return I(scr_obj_ref(obj)); }

    ScriptRunner runner;
    OpcodeHarness harness;
    std::vector<int32_t> refs;
    Object* attacker = nullptr;
    Object* target = nullptr;
};

// ---------------------------------------------------------------- combat and party

TEST_F(GameOpcodes, AttackSetupPostsItsRecord) {
    // The opcode only posts the fight; it would begin when the requests are processed, which this
    // test leaves out so that the record can be read as posted.
    run(0x8143, {O(attacker), O(target)});
    ASSERT_NE(scr_request_word() & kRequestCombat, 0);
    CombatStart start{};
    scr_request_combat_data(&start);
    EXPECT_EQ(start.attacker, attacker);
    EXPECT_EQ(start.defender, target);
    EXPECT_EQ(start.ap_bonus, 0);
    EXPECT_EQ(start.to_hit_bonus, 0);
    EXPECT_EQ(start.damage_bonus, 0);
    EXPECT_EQ(start.min_damage, 0);
    // With no limits given, the damage runs from 0 to the largest int, which is no upper limit in
    // effect.
    EXPECT_EQ(start.max_damage, 0x7FFFFFFF);
    EXPECT_EQ(start.override_results, 0);

    // Attacking oneself overrides the results with none.
    scr_requests_clear();
    run(0x8143, {O(attacker), O(attacker)});
    scr_request_combat_data(&start);
    EXPECT_EQ(start.override_results, 1);
    EXPECT_EQ(start.attacker_results, 0);
    EXPECT_EQ(start.target_results, 0);
}

// Each case breaks one condition and expects the matching line and no combat request. The null
// target shares its message with the hidden one.
TEST_F(GameOpcodes, AttackSetupRefusals) {
    Object* box = item(kSampleContainerPid, 20300);
    struct Case {
        const char* what;
        std::function<void()> change;
        Object* who;
        Object* whom;
        const char* line;
    };
    const Case cases[] = {
        {"dead attacker", [&] { attacker->data.critter.results = DAM_DEAD; }, attacker, target,
         "\n   But is already dead or invisible"},
        {"hidden target", [&] { target->flags |= OBJECT_HIDDEN; }, attacker, target,
         "\n   But target is already dead or invisible"},
        {"afraid target", [&] { target->data.critter.combat_state = AI_STATE_FLEEING; }, attacker, target,
         "\n   But target is AFRAID"},
        {"no target", [] {}, attacker, nullptr, "\n   But target is already dead or invisible"},
        {"an item attacks", [] {}, box, target, "op_attack_setup: follows"},
    };
    for (const Case& c : cases) {
        attacker->data.critter.results = 0;
        target->flags &= ~OBJECT_HIDDEN;
        target->data.critter.combat_state = 0;
        // Runs after the three resets above it; the other way round they would undo the change
        // under test.
        c.change();
        scr_requests_clear();
        DebugCapture log;
        run(0x8143, {O(c.who), O(c.whom)});
        EXPECT_EQ(scr_request_word() & kRequestCombat, 0) << c.what;
        EXPECT_TRUE(log.contains(c.line)) << c.what << log.text();
    }
    // A null attacker: nothing, not even a line.
    DebugCapture log;
    // The whole request word is compared here and not just the combat bit, since nothing else may
    // be posted either.
    run(0x8143, {I(0), O(target)});
    EXPECT_EQ(scr_request_word(), 0);
    EXPECT_EQ(log.text().find("Script Error"), std::string::npos);
}

// The attacker is the script's own critter and only the target is an argument. The two results at
// the end are used only when they are equal: 0 and 0, or knocked down twice, set the override,
// while 0 and knocked down leave it off and both results at 0.
TEST_F(GameOpcodes, AttackByTheScriptsOwnCritter) {
    const auto as_attacker = [&](ScriptRecord* r) { r->self = scr_obj_ref(attacker); };
    struct Case {
        const char* what;
        int32_t opcode;
        int32_t attacker_results, target_results;
        int32_t override_results;
    };
    const Case cases[] = {
        {"equal results override", 0x80D0, 0, 0, 1},
        {"equal results kept", 0x80DD, DAM_KNOCKED_DOWN, DAM_KNOCKED_DOWN, 1},
        {"different results", 0x80DD, 0, DAM_KNOCKED_DOWN, 0},
    };
    for (const Case& c : cases) {
        scr_requests_clear();
        // The values all differ, so a mix-up would show: 15 is the to-hit bonus, and 3 and 9 bound
        // the damage. The 7 and 8 appear nowhere in the record, whose action point and damage
        // bonuses stay 0.
        run(c.opcode, {O(target), I(7), I(8), I(15), I(3), I(9), I(c.attacker_results), I(c.target_results)}, 0,
            as_attacker);
        ASSERT_NE(scr_request_word() & kRequestCombat, 0) << c.what;
        CombatStart start{};
        scr_request_combat_data(&start);
        EXPECT_EQ(start.attacker, attacker) << c.what;
        EXPECT_EQ(start.defender, target) << c.what;
        EXPECT_EQ(start.to_hit_bonus, 15) << c.what;
        EXPECT_EQ(start.min_damage, 3) << c.what;
        EXPECT_EQ(start.max_damage, 9) << c.what;
        EXPECT_EQ(start.ap_bonus, 0) << c.what;
        EXPECT_EQ(start.damage_bonus, 0) << c.what;
        EXPECT_EQ(start.override_results, c.override_results) << c.what;
        EXPECT_EQ(start.attacker_results, c.override_results ? c.attacker_results : 0) << c.what;
        EXPECT_EQ(start.target_results, c.override_results ? c.target_results : 0) << c.what;
    }
    // Refusals post nothing.
    struct Refusal {
        const char* what;
        std::function<void()> change;
        Object* whom;
        const char* line;
    };
    const Refusal refusals[] = {
        {"dead attacker", [&] { attacker->data.critter.results = DAM_DEAD; }, target,
         "\n   But is already Inactive (Dead/Stunned/Invisible)"},
        {"afraid target", [&] { target->data.critter.combat_state = AI_STATE_FLEEING; }, target,
         "\n   But target is AFRAID"},
        {"no target", [] {}, nullptr, "op_attack: obj is NULL"},
    };
    for (const Refusal& r : refusals) {
        attacker->data.critter.results = 0;
        target->data.critter.combat_state = 0;
        r.change();
        scr_requests_clear();
        DebugCapture log;
        // The results 0 and 1 differ, so no override is asked for; the refusal comes from the
        // state of the critters alone.
        run(0x80D0, {O(r.whom), I(0), I(0), I(0), I(0), I(0), I(0), I(1)}, 0, as_attacker);
        EXPECT_EQ(scr_request_word() & kRequestCombat, 0) << r.what;
        EXPECT_TRUE(log.contains(r.line)) << r.what << log.text();
    }
}

// A script that sets up a fight and then destroys one of its two critters:
// the fight is never started with the destroyed one. The script's own
// critter takes the request with its script; a destroyed target makes the
// game loop drop it.
TEST_F(GameOpcodes, AttackSetupWithdrawnWhenACritterIsDestroyed) {
    constexpr int32_t kDestroyObject = 0x80F4;
    struct Case {
        const char* what;
        bool self;
        bool pending_after_script;
    };
    for (const Case& c : {Case{"its own critter", true, false}, Case{"the target", false, true}}) {
        SCOPED_TRACE(c.what);
        scr_requests_clear();
        Object* self = critter(20120);
        Object* whom = critter(20124);
        // Taken before the run, because afterwards one of the two pointers is dead and only its
        // reference can still be asked.
        const int32_t self_ref = scr_obj_ref(self);
        const int32_t whom_ref = scr_obj_ref(whom);
        const int32_t doomed = c.self ? self_ref : whom_ref;
        // Both steps belong to one program, so the request is already posted when the critter is
        // destroyed.
        harness.run_steps({{0x8143, {I(self_ref), I(whom_ref)}, 0}, {kDestroyObject, {I(doomed)}, 0}}, true,
                          [&](ScriptRecord* r) {
                              r->self = self_ref;
                              // The link has to go both ways: the record names the critter and the
                              // critter carries the script's id, so that destroying it ends the
                              // script as well.
                              self->sid = r->sid;
                          });
        EXPECT_EQ(scr_obj_deref(doomed), nullptr);
        // After its own critter is destroyed the request is gone already; after the target is
        // destroyed it still waits at this point.
        EXPECT_EQ((scr_request_word() & kRequestCombat) != 0, c.pending_after_script);
        DebugCapture log;
        // Processing must clear the word and begin no fight in either case. The line about the
        // lost request is expected only where one was still waiting.
        EXPECT_EQ(scr_process_requests(), 0);
        EXPECT_EQ(scr_request_word(), 0);
        EXPECT_FALSE(combat_is_running());
        EXPECT_EQ(log.contains("the combat request is gone"), c.pending_after_script);
    }
}

TEST_F(GameOpcodes, AttackInsideCombatMarksTheUnaware) {
    // Setting the flag alone is enough to make the opcode take its path for a fight in progress;
    // no combatants are needed.
    combat_flags |= COMBAT_RUNNING;
    run(0x8143, {O(attacker), O(target)});
    EXPECT_EQ(scr_request_word() & kRequestCombat, 0);
    // Instead of a request the attacker gets its target and the aware bit. That bit is what makes
    // the second call, with another target, change nothing.
    EXPECT_EQ(attacker->data.critter.who_hit_me, target);
    EXPECT_NE(attacker->data.critter.combat_state & AI_STATE_AWARE, 0);
    // An aware attacker is left alone.
    Object* other = critter(20108);
    run(0x8143, {O(attacker), O(other)});
    EXPECT_EQ(attacker->data.critter.who_hit_me, target);
}

TEST_F(GameOpcodes, StoppingAndEndingCombat) {
    attacker->data.critter.who_hit_me = target;
    run(0x8155, {O(attacker)});
    EXPECT_NE(attacker->data.critter.combat_state & AI_STATE_LEAVING, 0);
    EXPECT_EQ(attacker->data.critter.who_hit_me, nullptr);
    {
        // Other objects keep their words.
        Object* door = make(kSampleDoorPid, art_fid_make(kArtScenery, 0, 0, 0, 0), 20300);
        // A door keeps its own data where a critter has its block, so the opcode must look at the
        // type before it writes.
        const int32_t word = door->data.door.open_flags;
        DebugCapture log;
        run(0x8155, {O(door)});
        EXPECT_EQ(door->data.door.open_flags, word);
        EXPECT_TRUE(log.contains("op_critter_stop_attacking: follows"));
        run(0x8155, {I(0)});
        EXPECT_TRUE(log.contains("op_critter_stop_attacking: obj is NULL"));
    }
    // Outside combat end_combat does nothing.
    Object* self = critter(20110);
    auto as_self = [&](ScriptRecord* r) { r->self = scr_obj_ref(self); };
    // The same program runs twice, first with the flag off and then on. Only the second run may
    // ask for the end of the fight and mark the script's own critter as leaving.
    run(0x8153, {}, 0, as_self);
    EXPECT_EQ(QuitRequest, 0);
    EXPECT_EQ(self->data.critter.combat_state, 0);
    combat_flags |= COMBAT_RUNNING;
    run(0x8153, {}, 0, as_self);
    EXPECT_EQ(QuitRequest, 1);
    EXPECT_NE(self->data.critter.combat_state & AI_STATE_LEAVING, 0);
}

// No member has the pid of a door, so the query answers 0. Adding or removing the null object is
// reported and changes nothing the program would stop for.
TEST_F(GameOpcodes, Party) {
    EXPECT_EQ(run1(0x814B, {I(kSampleDoorPid)}), 0);
    DebugCapture log;
    run(0x8124, {I(0)});
    EXPECT_TRUE(log.contains("op_party_add: obj is NULL"));
    run(0x8125, {I(0)});
    EXPECT_TRUE(log.contains("op_party_remove: obj is NULL"));
}

// ---------------------------------------------------------------- sound, fades, interface

TEST_F(GameOpcodes, SoundNames) {
    struct Case {
        const char* what;
        int32_t opcode;
        std::vector<OpValue> args;
        std::string name;  // "" for none
        const char* line;
    };
    const Case cases[] = {
        {"ambient", 0x813E, {S("wind")}, "A  WIND1", nullptr},
        {"interface", 0x813F, {S("ib1")}, "N   IB11", nullptr},
        {"item", 0x8140, {S("ib1")}, "N   IB11", nullptr},
        {"scenery", 0x8142, {S("door"), I(2), I(1)}, "SPLDOOR1", nullptr},
        {"scenery kind 0", 0x8142, {S("door"), I(0), I(0)}, "SAODOOR1", nullptr},
        {"scenery action 5", 0x8142, {S("door"), I(5), I(1)}, "", "op_sfx_build_scenery_name: follows"},
        {"scenery action -1", 0x8142, {S("door"), I(-1), I(1)}, "", "op_sfx_build_scenery_name: follows"},
        {"weapon action 9", 0x8141, {I(9), I(0), I(0), I(0)}, "", "op_sfx_build_weapon_name: follows"},
        {"open of none", 0x80A5, {I(0), I(0)}, "", "op_sfx_build_open_name: obj is NULL"},
        {"char of none", 0x813D, {I(0), I(0), I(0)}, "", "op_sfx_build_char_name: obj is NULL"},
    };
    for (const Case& c : cases) {
        DebugCapture log;
        EXPECT_EQ(text1(c.opcode, c.args), c.name) << c.what;
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(c.line)) << c.what << log.text();
        }
    }
}

TEST_F(GameOpcodes, FadesInterfaceAndTheEnd) {
    DebugCapture log;
    run(0x8136, {I(0)});
    EXPECT_TRUE(log.contains("op_gfade_out: obj is NULL"));
    run(0x8137, {I(0)});
    EXPECT_TRUE(log.contains("op_gfade_in: obj is NULL"));

    // One program switches the interface off, asks, switches it on and asks again. The answers are
    // 1 and then 0, and the interface must be usable when the program ends.
    ScriptProgram* p = harness.run_steps({{0x8133, {}, 0}, {0x8135, {}, 1}, {0x8134, {}, 0}, {0x8135, {}, 1}});
    EXPECT_EQ(harness.result(p, 1), 1);
    EXPECT_EQ(harness.result(p, 2), 0);
    EXPECT_FALSE(game_ui_is_disabled());

    run(0x8146, {});
    // The end of the game is only requested here and not played.
    EXPECT_NE(scr_request_word() & kRequestEndgame, 0);

    // A movie that does not play is reported; the program runs on.
    for (int movie : {11, 17, -1}) {
        DebugCapture movie_log;
        run(0x8115, {I(movie)});
        EXPECT_TRUE(movie_log.contains("\nError playing movie " + std::to_string(movie) + "!")) << movie;
    }
}

// ---------------------------------------------------------------- damage, pick up and use

TEST_F(GameOpcodes, DamageAndUseRefusals) {
    Object* box = item(kSampleContainerPid, 20300);
    struct Case {
        const char* what;
        int32_t opcode;
        std::vector<OpValue> args;
        const char* line;
    };
    const Case cases[] = {
        {"damage of none", 0x80EF, {I(0), I(5), I(0)}, "op_critter_damage: obj is NULL"},
        {"damage of an item", 0x80EF, {O(box), I(5), I(0)}, " Can't call on non-critters!"},
        {"pick up without a target", 0x80D6, {O(box)}, "op_pickup_obj: obj is NULL"},
        {"use without a target", 0x80DB, {O(box)}, "op_use_obj: obj is NULL"},
        {"use on without self", 0x8145, {O(box), O(target)}, "op_use_obj_on_obj: obj is NULL"},
    };
    for (const Case& c : cases) {
        DebugCapture log;
        run(c.opcode, c.args);
        EXPECT_TRUE(log.contains(c.line)) << c.what << log.text();
    }
    // The refused pick-up must not have put the box into anyone's inventory.
    EXPECT_EQ(box->owner, nullptr);
}

// ---------------------------------------------------------------- metarules

TEST_F(GameOpcodes, Metarules) {
    Object* weapon = item(kSampleWeaponPid);
    Object* armour = item(kSampleArmorPid);
    // Art type 5 with index 10, the one the table asks about under metarule 49 with 6 as its
    // answer.
    Object* marker = make(kSampleMarkerPid, art_fid_make(5, 10, 0, 0, 0));
    Object* drugged = critter(20200);
    // This event is the only difference that metarule 18 has to find between this critter and the
    // attacker.
    ASSERT_EQ(queue_add(100, drugged, nullptr, EVENT_TYPE_DRUG), 0);
    // Both settings are given values other than those written back at the end, so the answers 2
    // and 1 must come from the configuration.
    config_set_int(&game_config, "preferences", "violence_level", 2);
    config_set_int(&game_config, "preferences", "language_filter", 1);
    // With this bit clear, metarule 14 answers 1.
    map_header()->flags &= ~0x1;
    struct Case {
        const char* what;
        int32_t number;
        int32_t value;
        int32_t expected;
        const char* line;
    };
    // Objects go in as integer references, because a metarule takes a plain number. The weapon's
    // damage type and the kill type are asked of the rules and not written as numbers, so these
    // cases check that the script gets the same answer.
    const Case cases[] = {
        {"never saved", 14, 0, 1, nullptr},
        {"20 is none", 20, 7, 0, nullptr},
        {"54 is none", 54, 7, 0, nullptr},
        {"loading", 22, 0, 0, nullptr},
        {"drug queued", 18, scr_obj_ref(drugged), 1, nullptr},
        {"no drug", 18, scr_obj_ref(attacker), 0, nullptr},
        {"language filter", 47, 0, 1, nullptr},
        {"violence", 48, 0, 2, nullptr},
        {"weapon damage", 49, scr_obj_ref(weapon), item_weapon_damage_type(nullptr, weapon), nullptr},
        {"misc art 5/10", 49, scr_obj_ref(marker), 6, nullptr},
        {"armour", 49, scr_obj_ref(armour), 0, "Not a weapon!"},
        {"damage of none", 49, 0, 0, "op_metarule: obj is NULL"},
        {"barter of none", 50, 0, 0, "op_metarule: obj is NULL"},
        {"kill type", 51, scr_obj_ref(attacker), critter_kill_kind(attacker), nullptr},
        {"kill type of none", 51, 0, 0, "op_metarule: obj is NULL"},
        {"drop of none", 42, 0, 0, "op_metarule: obj is NULL"},
        {"unwield of none", 43, 0, 0, "op_metarule: obj is NULL"},
        {"elevator without self", 15, 3, 0, "op_metarule: obj is NULL"},
        {"number past the table", INT_MAX, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        DebugCapture log;
        EXPECT_EQ(run1(0x810B, {I(c.number), I(c.value)}), c.expected) << c.what;
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(c.line)) << c.what << log.text();
        }
    }
    // The elevator case has no own critter, so it may post no request. Checked after the loop, it
    // covers the whole table.
    EXPECT_EQ(scr_request_word() & kRequestElevator, 0);
    // Kept out of the table because it asks the game to quit, with 2 where end_combat sets 1.
    run1(0x810B, {I(13), I(0)});
    EXPECT_EQ(QuitRequest, 2);
    // The configuration outlives the test, so both settings are written back.
    config_set_int(&game_config, "preferences", "violence_level", 3);
    config_set_int(&game_config, "preferences", "language_filter", 0);
}

TEST_F(GameOpcodes, Metarule3) {
    // 106 walks the critters of a hex and passes over the item.
    Object* first = critter(20500);
    Object* lying = item(kSampleMiscItemPid, 20500);
    Object* second = critter(20500);
    Object* third = critter(20500);
    std::vector<int32_t> walked;
    int32_t after = 0;
    // Each call is given the critter found last and answers the next one; 0 starts the walk and
    // also ends it. Three critters therefore take four calls, and the fixed bound turns a walk
    // that never ends into a failure instead of a hang.
    for (int i = 0; i < 4; ++i) {
        after = run1(0x80E1, {I(106), I(20500), I(0), I(after)});
        walked.push_back(after);
        if (after == 0) break;
    }
    ASSERT_EQ(walked.size(), 4u);
    EXPECT_EQ(walked[3], 0);
    // The order on the hex is not part of the rule, so the critters are looked up in the list and
    // not compared by position.
    std::vector<Object*> found = {scr_obj_deref(walked[0]), scr_obj_deref(walked[1]), scr_obj_deref(walked[2])};
    for (Object* c : {first, second, third}) EXPECT_NE(std::find(found.begin(), found.end(), c), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), lying), found.end());
    EXPECT_EQ(run1(0x80E1, {I(106), I(20500), I(0), O(attacker)}), 0);  // not on the hex
    // Tiles 40000 and -5 lie outside the map's hexes, and the walk is over at once.
    EXPECT_EQ(run1(0x80E1, {I(106), I(40000), I(0), I(0)}), 0);
    EXPECT_EQ(run1(0x80E1, {I(106), I(-5), I(0), I(0)}), 0);

    // 100 takes only the timer events with that fixed_param.
    const int32_t sid = runner.record(kScriptTypeCritter, 0);
    ASSERT_NE(sid, -1);
    // Timer events are found through the object, so the record has to name the critter before they
    // are added.
    runner.rec(sid)->self = scr_obj_ref(first);
    // Parameters 4, 5 and 4 with the same delay: removing those with 4 must take both, the first
    // and the last, and leave the 5 between them.
    for (int32_t param : {4, 5, 4}) ASSERT_EQ(scr_add_timer_event(sid, 10, param), 0);
    EXPECT_EQ(run1(0x80E1, {I(100), O(first), I(4), I(0)}), 0);
    auto* left = static_cast<ScriptTimerEvent*>(queue_find_first(first, EVENT_TYPE_SCRIPT));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->fixed_param, 5);
    EXPECT_EQ(queue_find_next(first, EVENT_TYPE_SCRIPT), nullptr);

    // 107 swaps the art index and keeps the rest.
    first->fid = art_fid_make(kArtCritters, 3, 0, 2, 0);
    EXPECT_EQ(run1(0x80E1, {I(107), O(first), I(9), I(0)}), 0);
    EXPECT_EQ(first->fid, art_fid_make(kArtCritters, 9, 0, 2, 0));

    DebugCapture log;
    // With these arguments 102, 109 and 101 answer 0, even for a last argument of INT_MAX, and run
    // checks that the program goes on without an error.
    EXPECT_EQ(run1(0x80E1, {I(102), I(1), I(2), I(3)}), 0);
    EXPECT_EQ(run1(0x80E1, {I(107), I(0), I(9), I(0)}), 0);
    EXPECT_TRUE(log.contains("op_metarule3: obj is NULL"));
    EXPECT_EQ(run1(0x80E1, {I(109), I(0), I(0), I(0)}), 0);
    EXPECT_EQ(run1(0x80E1, {I(101), I(0), I(0), I(INT_MAX)}), 0);
}

}  // namespace
