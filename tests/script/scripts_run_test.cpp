// Running script procedures through exec_script_proc, the whole-map runs and
// the script dialogue messages, on programs of the test assembler.
#include <gtest/gtest.h>

#include <string>

#include "rules/combat.h"
#include "script/interpreter.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/script_runner.h"
#include "world/art.h"
#include "world/map.h"
#include "world/object.h"
#include "writers/proto_writer.h"

namespace {

using namespace sasm;

// Assembles small script programs, ties them to script records and checks what a run leaves in
// program globals, record fields and the debug log. Runner serves the general cases, while
// MapCombatHook adds a map script that answers the knock-out hook. A record names its program by
// list row and gets it loaded at its first run, so the tests set the row, the record fields and
// the map script's sid before calling the script manager. Rows count from 0: counter is 0, plain
// 1, broken 2 and quitter 3.
const char* const kList =
    "counter.int ; counts its calls # local_vars=2\n"
    "plain.int\n"
    "broken.int\n"
    "quitter.int\n";

// Procedure body: global g += 1.
void count_into(Assembler& a, const std::string& label, int g) {
    // StoreGlobal takes the index from the top of the stack and the value from beneath it, so g is
    // pushed again after Add. With the global at 1, the stack holds 1, 1, then 2, then 2, g.
    a.procBegin(label).pushInt(g).op(FetchGlobal).pushInt(1).op(Add).pushInt(g).op(StoreGlobal).procEnd();
}

// counter: "talk_p_proc" counts into global 1, "start" into global 2,
// "map_update_p_proc" into global 3; the rest falls to procedure 1.
std::vector<uint8_t> counter() {
    // Global 0 is counted by procedure 1, which scriptProgram supplies; globals 1 to 3 belong to
    // the procedures added here.
    Assembler a = scriptProgram(4);
    a.procedure("talk_p_proc", "talk");
    a.procedure("start", "startp");
    a.procedure("map_update_p_proc", "update");
    a.procedure("map_enter_p_proc", "enter");
    count_into(a, "talk", 1);
    count_into(a, "startp", 2);
    count_into(a, "update", 3);
    // Stores 1 instead of adding, so global 3 reads 1 after a map-enter run whatever the update
    // procedure had counted there.
    a.procBegin("enter").pushInt(1).pushInt(3).op(StoreGlobal).procEnd();
    return a.build();
}

struct Runner : ::testing::Test {
    Runner() : runner(kList) {
        runner.addProgram("counter", counter());
        runner.addProgram("plain", scriptProgram(1).build());
        Assembler broken = scriptProgram(1);
        broken.procedure("talk_p_proc", "talk");
        // Divides 1 by 0 to raise a run-time error inside the talk procedure.
        broken.procBegin("talk").pushInt(1).pushInt(0).op(Div).procEnd();
        runner.addProgram("broken", broken.build());
        Assembler quitter = scriptProgram(1);
        quitter.procedure("talk_p_proc", "talk");
        // Needs no procEnd, because Exit ends the whole program at this point.
        quitter.procBegin("talk").op(Exit);
        runner.addProgram("quitter", quitter.build());
    }
    // Returns -999 for a missing record or an unloaded program, so that a failed load can't pass
    // for a counter still at 0.
    int32_t global(int32_t sid, int g) {
        ScriptRecord* r = runner.rec(sid);
        return r != nullptr && r->program != nullptr ? programGlobal(r->program, g) : -999;
    }
    ScriptRunner runner;
};

TEST_F(Runner, StartsOnceFallsBackToProcedureOneAndSetsTheContext) {
    ASSERT_TRUE(runner.started());
    int32_t sid = runner.record(kScriptTypeCritter, 0);
    // Only the address matters: it stands in the references as a distinct object. No Object lies
    // behind it, so the reference is forgotten before the variable goes out of scope.
    int fake = 0;
    Object* self = reinterpret_cast<Object*>(&fake);
    runner.rec(sid)->self = scr_obj_ref(self);
    runner.rec(sid)->source = scr_obj_ref(self);
    EXPECT_EQ(exec_script_proc(sid, kProcTalk), 0);
    EXPECT_EQ(exec_script_proc(sid, kProcTalk), 0);
    EXPECT_EQ(global(sid, 1), 2);  // the start-up code ran once: globals kept
    EXPECT_EQ(global(sid, 0), 0);
    EXPECT_EQ(exec_script_proc(sid, kProcUse), 0);  // absent: procedure 1
    EXPECT_EQ(global(sid, 0), 1);
    ScriptRecord* r = runner.rec(sid);
    EXPECT_EQ(r->target, r->self);
    // The source set above is gone after the runs, so a caller that needs one has to set it before
    // each run.
    EXPECT_EQ(r->source, 0);
    EXPECT_EQ(r->running_proc, kProcUse);
    EXPECT_NE(r->flags & kScriptLoaded, 0);
    EXPECT_NE(r->flags & kScriptExecuted, 0);
    EXPECT_TRUE(scr_proc_exists(sid, kProcTalk));
    // False even though running it returned 0: the lookup does not count the fallback to procedure
    // 1.
    EXPECT_FALSE(scr_proc_exists(sid, kProcUse));
    EXPECT_EQ(scr_find_sid_from_program(r->program), sid);
    scr_obj_ref_forget(self);
    EXPECT_EQ(scr_find_obj_from_program(r->program), nullptr);
}

TEST_F(Runner, ErrorOrExitLeavesTheRecordSilent) {
    int32_t broken = runner.record(kScriptTypeItem, 2);
    int32_t quitter = runner.record(kScriptTypeItem, 3);
    // A run-time error does not show in the return value. It shows as kProgramError on the
    // program, which stays attached to the record and keeps later runs from doing anything.
    EXPECT_EQ(exec_script_proc(broken, kProcTalk), 0);
    ASSERT_NE(runner.rec(broken)->program, nullptr);
    EXPECT_NE(runner.rec(broken)->program->flags & kProgramError, 0);
    EXPECT_EQ(exec_script_proc(broken, kProcTalk), 0);
    EXPECT_EQ(global(broken, 0), 0);  // the fallback never ran

    EXPECT_EQ(exec_script_proc(quitter, kProcTalk), 0);
    programListRunTick();  // frees the exited program
    EXPECT_EQ(runner.rec(quitter)->program, nullptr);
    // The loaded flag stays set while the program pointer is null. That pair keeps the next run
    // from loading the file again, so a script that has exited stays silent.
    EXPECT_NE(runner.rec(quitter)->flags & kScriptLoaded, 0);
    EXPECT_EQ(exec_script_proc(quitter, kProcTalk), 0);
    EXPECT_EQ(runner.rec(quitter)->program, nullptr);
}

TEST_F(Runner, KeptRecordLoadsItsProgramAgainAfterAllProgramsWentAway) {
    int32_t sid = runner.record(kScriptTypeCritter, 0);
    // Without this flag scr_remove_all_unkept would take the record away together with its
    // program.
    runner.rec(sid)->flags |= kScriptNoRemove;
    exec_script_proc(sid, kProcTalk);
    exec_script_proc(sid, kProcTalk);
    EXPECT_EQ(global(sid, 1), 2);
    scr_remove_all_unkept();
    ScriptRecord* r = runner.rec(sid);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->program, nullptr);
    // The cleared flag is what makes the next run load the program again, in contrast to the
    // exited script above. Its globals start over, so the talk count is 1 and not 3.
    EXPECT_EQ(r->flags & kScriptLoaded, 0);
    EXPECT_EQ(exec_script_proc(sid, kProcTalk), 0);
    EXPECT_EQ(global(sid, 1), 1);  // a fresh program
}

TEST_F(Runner, RefusalsAndLoadFailures) {
    DebugCapture log;
    EXPECT_EQ(exec_script_proc(-1, kProcTalk), -1);
    // Row 9 lies beyond the four rows of the list. Making the record still works; the failure
    // comes when the first run tries to load it.
    int32_t outside = runner.record(kScriptTypeItem, 9);
    EXPECT_EQ(exec_script_proc(outside, kProcTalk), -1);
    EXPECT_TRUE(log.contains("\nError: exec_script_proc: script load failed!"));
    int32_t sid = runner.record(kScriptTypeItem, 1);
    // The procedure number is what gets refused here, since the same record runs at the end of the
    // test.
    EXPECT_EQ(exec_script_proc(sid, 28), -1);
    scr_disable();
    EXPECT_EQ(exec_script_proc(sid, kProcTalk), -1);
    EXPECT_EQ(scr_reenable(), 0);
    EXPECT_EQ(exec_script_proc(sid, kProcTalk), 0);
}

TEST_F(Runner, MapWideRunsSkipTheMapScriptAndGiveMapEnterItsParameter) {
    int32_t mapScript = runner.record(kScriptTypeSystem, 0);
    scr_set_map_sid(mapScript);
    int32_t a = runner.record(kScriptTypeCritter, 0);
    int32_t b = runner.record(kScriptTypeItem, 0);
    int32_t plain = runner.record(kScriptTypeItem, 1);
    scr_load_all_scripts();
    EXPECT_EQ(global(a, 2), 1);
    EXPECT_EQ(global(plain, 0), 1);  // no "start": procedure 1
    scr_exec_map_update();
    // 1 and not 2: an update runs the map script once, and the sweep over the other records passes
    // it by.
    EXPECT_EQ(global(mapScript, 3), 1);
    EXPECT_EQ(global(a, 3), 1);
    EXPECT_EQ(global(b, 3), 1);
    // Still the 1 from loading. A map-wide run skips a program without the procedure, where a
    // direct exec_script_proc would fall back to procedure 1.
    EXPECT_EQ(global(plain, 0), 1);  // has no map_update_p_proc: not run

    // The parameter tells map_p_proc style entry code whether the map is new: 0 with
    // kMapSavedState set, 1 with the flags at 0.
    map_header()->flags = kMapSavedState;
    scr_exec_map_enter();
    EXPECT_EQ(global(mapScript, 3), 1);  // the map script's own is not run
    EXPECT_EQ(runner.rec(a)->fixed_param, 0);
    EXPECT_EQ(global(a, 3), 1);
    map_header()->flags = 0;
    scr_exec_map_enter();
    EXPECT_EQ(runner.rec(b)->fixed_param, 1);
    EXPECT_TRUE(scr_spatial_triggers_enabled());
}

TEST_F(Runner, MessageStrReadsTheDialogueFileOfTheRow) {
    runner.writeFile("text\\english\\dialog\\plain.msg", "{102}{}{Second row, message 102}\n");
    DebugCapture log;
    // Lists count from 1 here, so list 2 is row 1, plain.int, and its base name leads to
    // plain.msg.
    EXPECT_STREQ(message_str(2, 102, 0), "Second row, message 102");
    EXPECT_STREQ(message_str(2, 103, 0), "Error");
    EXPECT_TRUE(log.contains("\nError: can't find message: List: 2, Num: 103!"));
    // The pairs 0, 0 and -1, -1 give an empty string. A -1 in the list alone is not enough, as the
    // pair -1, 5 below shows.
    EXPECT_STREQ(message_str(0, 0, 0), "");
    EXPECT_STREQ(message_str(-1, -1, 0), "");
    struct Bad {
        int list;
        int number;
    };
    // List 5 is one past the four rows. List 1 is a real row, counter, but no counter.msg was
    // written, so it fails in the same way.
    for (Bad bad : {Bad{-1, 5}, Bad{-3, 1}, Bad{0, 4}, Bad{5, 1}, Bad{1451, 1}, Bad{1, 1}}) {
        log.clear();
        EXPECT_EQ(message_str(bad.list, bad.number, 0), nullptr) << bad.list;
        EXPECT_TRUE(log.contains("can't find message file: List:")) << bad.list;
    }
    EXPECT_EQ(scr_message_free(), 0);
}


// The map script's combat procedure keeps the team it was given in global 1
// and takes the knock-out over for team 3 only.
class MapCombatHook : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(runner.started());
        Assembler warden = scriptProgram(2);
        warden.procedure("combat_p_proc", "combat");
        // The team is stored before it is compared, so global 1 shows it on both paths. For team 3
        // Equal leaves 1 and the override runs; for team 1 it leaves 0 and the branch skips to the
        // end.
        warden.procBegin("combat")
            .op(kOpFixedParam).pushInt(1).op(StoreGlobal)
            .op(kOpFixedParam).pushInt(3).op(Equal).branchIfZero("done")
            .op(kOpScriptOverrides)
            .label("done")
            .procEnd();
        runner.addProgram("warden", warden.build());
        ASSERT_EQ(obj_create(&knocker, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
        saved_hp = obj_dude->data.critter.hp;
        obj_dude->data.critter.hp = 10;
    }
    // The recorded knocker and the player's hit points live outside the fixture, so they are put
    // back here, while the runner member still exists.
    void TearDown() override {
        combat_set_knocked_out_by(nullptr);
        if (obj_dude != nullptr) obj_dude->data.critter.hp = saved_hp;
    }
    static constexpr uint16_t kOpFixedParam = 0x80F7;
    static constexpr uint16_t kOpScriptOverrides = 0x80B9;

    ScriptRunner runner{"warden.int\n"};
    Object* knocker = nullptr;
    int32_t saved_hp = 0;
};

TEST_F(MapCombatHook, AsksTheMapScriptWhoseTeamKnockedThePlayerOut) {
    struct Case {
        const char* name;
        bool map_script;
        int team;  // -1: nobody recorded
        bool player_dead;
        bool scripts_on;
        bool taken_over;
        int32_t seen;  // global 1 of the map script, -1 when it did not run
    };
    const Case cases[] = {
        {"no map script", false, 3, false, true, false, -1},
        {"nobody recorded", true, -1, false, true, false, -1},
        {"player dead", true, 3, true, true, false, -1},
        {"scripts off", true, 3, false, false, false, -1},
        {"team left alone", true, 1, false, true, false, 1},
        {"team taken over", true, 3, false, true, true, 3},
        {"team 0 left alone", true, 0, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t sid = -1;
        if (c.map_script) {
            sid = runner.record(kScriptTypeSystem, 0);
            ASSERT_NE(sid, -1);
        }
        scr_set_map_sid(sid);
        knocker->data.critter.team = c.team;
        combat_set_knocked_out_by(c.team == -1 ? nullptr : knocker);
        obj_dude->data.critter.hp = c.player_dead ? 0 : 10;
        if (!c.scripts_on) scr_disable();
        EXPECT_EQ(scr_map_combat_hook(), c.taken_over);
        EXPECT_EQ(scr_reenable(), 0);
        if (c.map_script) {
            ScriptRecord* r = runner.rec(sid);
            ASSERT_NE(r, nullptr);
            // Each case makes a new record, and its program is loaded only when run, so a null
            // program means the hook left the script alone. That keeps "not run" apart from team
            // 0, which stores 0.
            EXPECT_EQ(r->program != nullptr ? programGlobal(r->program, 1) : -1, c.seen);
            if (c.seen != -1) {
                EXPECT_EQ(r->fixed_param, c.team);
            }
            scr_remove(sid);
        }
        scr_set_map_sid(-1);
    }
}

// The first record of the map type gets index 0: it is a map script all the
// same, and one whose record is gone is none.
TEST_F(MapCombatHook, MapScriptOfIndexZeroCountsAndAGoneOneDoesNot) {
    ASSERT_EQ(scr_count_type(kScriptTypeSystem), 0);
    // A sid holds the type in its top byte and the index below it, so type 0 with index 0 gives
    // sid 0. Only -1 can therefore mean that there is no map script.
    scr_type_list(kScriptTypeSystem)->next_index = 0;
    const int32_t sid = runner.record(kScriptTypeSystem, 0);
    ASSERT_EQ(sid, 0);
    scr_set_map_sid(sid);
    knocker->data.critter.team = 3;
    combat_set_knocked_out_by(knocker);
    EXPECT_TRUE(scr_map_combat_hook());
    // The map script's sid is still 0 after this, so the hook has to look the record up and not
    // just compare the sid with -1.
    scr_remove(sid);
    EXPECT_FALSE(scr_map_combat_hook());
    scr_set_map_sid(-1);
}

}  // namespace
