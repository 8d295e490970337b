// The script tick on the host's manual clock, the game clock and calendar.
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "game/main.h"
#include "platform/host/host_clock.h"
#include "platform/ui/input.h"
#include "rules/combat.h"
#include "script/scripts.h"
#include "world/object.h"
#include "support/script_runner.h"

namespace {

using namespace sasm;

// "critter_p_proc" counts into global 1, "map_update_p_proc" into global 2.
std::vector<uint8_t> ticker() {
    Assembler a = scriptProgram(4);
    a.procedure("critter_p_proc", "critter");
    a.procedure("map_update_p_proc", "update");
    for (auto [label, g] : {std::pair<const char*, int>{"critter", 1}, {"update", 2}}) {
        a.procBegin(label).pushInt(g).op(FetchGlobal).pushInt(1).op(Add).pushInt(g).op(StoreGlobal).procEnd();
    }
    return a.build();
}

struct CombatFlag {
    explicit CombatFlag(bool on) : saved(combat_flags) {
        if (on) combat_flags |= COMBAT_RUNNING;
    }
    ~CombatFlag() { combat_flags = saved; }
    int32_t saved;
};

struct DialogueMode {
    DialogueMode() {
        game_request_mode(kGameModeDialogue);
        game_commit_mode();
    }
    ~DialogueMode() {
        game_request_mode(kGameModeNormal);
        game_commit_mode();
    }
};

struct Tick : ::testing::Test {
    Tick() : runner("ticker.int\n") { runner.addProgram("ticker", ticker()); }
    int32_t count(int32_t sid, int g) {
        ScriptRecord* r = runner.rec(sid);
        return r != nullptr && r->program != nullptr ? programGlobal(r->program, g) : 0;
    }
    void tick(uint32_t ms) {
        host_clock_advance(ms);
        task_run_all();
    }
    ScriptRunner runner;
};

TEST_F(Tick, CritterProceduresRotateAndStopInCombat) {
    ASSERT_TRUE(runner.started());
    // The player's script came with the scripts: a kept, unsaved critter
    // script of row 0. Without it only the three below take turns.
    ASSERT_NE(obj_dude, nullptr);
    ScriptRecord* dude = runner.rec(obj_dude->sid);
    ASSERT_NE(dude, nullptr);
    EXPECT_EQ(dude->flags & (kScriptNoSave | kScriptNoRemove), kScriptNoSave | kScriptNoRemove);
    EXPECT_EQ(dude->list_index, 0);
    EXPECT_EQ(obj_dude->sid >> 24, kScriptTypeCritter);
    EXPECT_EQ(scr_clear_dude_script(), 0);
    EXPECT_EQ(obj_dude->sid, -1);
    int32_t sids[3];
    for (int32_t& sid : sids) sid = runner.record(kScriptTypeCritter, 0);
    // Positions 1, 2, 0, 1: the second record first.
    const int expected[4][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 2, 1}};
    for (const auto& after : expected) {
        tick(10);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(count(sids[i], 1), after[i]) << i;
    }
    // A position past the count (records removed meanwhile) wraps to 0.
    scr_remove(sids[1]);
    scr_remove(sids[2]);
    tick(10);
    EXPECT_EQ(count(sids[0], 1), 2);
    int32_t before = scr_time_ticks();
    {
        CombatFlag combat(true);
        tick(200);
        EXPECT_EQ(count(sids[0], 1), 2);
        EXPECT_EQ(scr_time_ticks(), before);  // combat keeps its own time
    }
    tick(100);
    EXPECT_EQ(scr_time_ticks(), before + 1);
    tick(99);
    EXPECT_EQ(scr_time_ticks(), before + 1);  // at most one tick per 100 ms
}

TEST_F(Tick, MapUpdateEveryThirtySecondsButNotInDialogue) {
    int32_t sid = runner.record(kScriptTypeItem, 0);
    exec_script_proc(sid, kProcStart);
    tick(29999);  // stamped at 1000 when the scripts started
    EXPECT_EQ(count(sid, 2), 0);
    tick(1);
    ASSERT_EQ(count(sid, 2), 1);
    tick(29999);
    EXPECT_EQ(count(sid, 2), 1);
    tick(1);
    EXPECT_EQ(count(sid, 2), 2);
    {
        DialogueMode dialogue;
        tick(40000);
        EXPECT_EQ(count(sid, 2), 2);
    }
    tick(1);
    EXPECT_EQ(count(sid, 2), 3);
    // A clock that went backwards counts as long elapsed.
    host_clock_set(5);
    tick(0);
    EXPECT_EQ(count(sid, 2), 4);
    scr_disable();
    tick(40000);
    EXPECT_EQ(count(sid, 2), 4);
    scr_reenable();
}

TEST(GameTime, CalendarAndClock) {
    struct Case {
        int32_t ticks;
        int month, day, year, clock;
        const char* text;
    };
    const Case cases[] = {
        {302400, 7, 25, 2241, 824, "8:24"},
        {1, 7, 25, 2241, 0, "0:00"},
        {7 * 864000 - 1, 7, 31, 2241, 2359, "23:59"},
        {7 * 864000, 8, 1, 2241, 0, "0:00"},
        {(184 - 24) * 864000, 1, 1, 2242, 0, "0:00"},
        {(365 - 24) * 864000, 7, 1, 2242, 0, "0:00"},
        {2147483647, 5, 16, 2248, 1219, "12:19"},
    };
    int32_t saved = scr_time_ticks();
    for (const Case& c : cases) {
        scr_time_set(c.ticks);
        int month = 0, day = 0, year = 0;
        scr_time_date(&month, &day, &year);
        EXPECT_EQ(month, c.month) << c.ticks;
        EXPECT_EQ(day, c.day) << c.ticks;
        EXPECT_EQ(year, c.year) << c.ticks;
        EXPECT_EQ(scr_time_clock(), c.clock) << c.ticks;
        EXPECT_STREQ(scr_time_string(), c.text) << c.ticks;
        scr_time_date(nullptr, nullptr, nullptr);
    }
    scr_time_set(0);
    EXPECT_EQ(scr_time_ticks(), 1);
    // Past 2^31 ticks the count reads negative, without overflow.
    scr_time_set(2147483647);
    scr_time_add_ticks(1);
    EXPECT_EQ(scr_time_ticks(), INT32_MIN);
    scr_time_add_seconds(1);
    EXPECT_EQ(scr_time_ticks(), INT32_MIN + 10);
    scr_time_set(saved);
}

TEST(Requests, WorldMapDuringCombatEndsTheCombatLoop) {
    int32_t savedQuit = QuitRequest;
    {
        CombatFlag combat(true);
        QuitRequest = 0;
        scr_request_world_map();
        EXPECT_EQ(QuitRequest, 1);
    }
    QuitRequest = 0;
    scr_request_world_map();
    EXPECT_EQ(QuitRequest, 0);
    EXPECT_NE(scr_request_word() & kRequestWorldMap, 0);
    QuitRequest = savedQuit;
    scr_game_reset();
    EXPECT_EQ(scr_request_word(), 0);
}

}  // namespace
