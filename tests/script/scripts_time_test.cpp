// The script tick on the host's manual clock, the game clock and calendar.
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "game/gmovie.h"
#include "game/main.h"
#include "platform/host/host_clock.h"
#include "platform/movie/movie.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "rules/combat.h"
#include "script/scripts.h"
#include "script/obj_ref.h"
#include "support/window_session.h"
#include "world/door.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "world/queue.h"
#include "writers/movie_writer.h"
#include "writers/proto_writer.h"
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

// "timed_event_p_proc" stores its fixed_param in global 3.
std::vector<uint8_t> timed() {
    Assembler a = scriptProgram(4);
    a.procedure("timed_event_p_proc", "timed");
    a.procBegin("timed").op(0x80F7).pushInt(3).op(StoreGlobal).procEnd();
    return a.build();
}

struct Timers : ::testing::Test {
    Timers() : runner("timed.int\n") { runner.addProgram("timed", timed()); }
    void SetUp() override {
        ASSERT_TRUE(runner.started());
        queue_init();
    }
    void TearDown() override {
        queue_clear();
        map_header()->name[0] = '\0';
    }
    int32_t value(int32_t sid) {
        ScriptRecord* r = runner.rec(sid);
        return r != nullptr && r->program != nullptr ? programGlobal(r->program, 3) : 0;
    }
    void tick(uint32_t ms) {
        host_clock_advance(ms);
        task_run_all();
    }
    ScriptRunner runner;
};

TEST_F(Timers, TheTickRunsDueTimersAlsoInCombat) {
    int32_t sid = runner.record(kScriptTypeItem, 0);
    exec_script_proc(sid, kProcStart);
    tick(100);
    EXPECT_EQ(scr_add_timer_event(sid, 2, 7), 0);
    EXPECT_EQ(scr_add_timer_event(0x3000FFF, 2, 7), -1);
    tick(100);
    EXPECT_EQ(value(sid), 0);
    tick(100);
    EXPECT_EQ(value(sid), 7);
    {
        // In combat the time stands, but due events run every 100 ms.
        CombatFlag combat(true);
        const int32_t before = scr_time_ticks();
        EXPECT_EQ(scr_add_timer_event(sid, 0, 9), 0);
        tick(50);
        EXPECT_EQ(value(sid), 7);
        tick(50);
        EXPECT_EQ(value(sid), 9);
        EXPECT_EQ(scr_time_ticks(), before);
    }
    // A removed record takes the timers of its object with it.
    Object* owner = nullptr;
    ASSERT_EQ(obj_create(&owner, art_fid_make(kArtMisc, 0, 0, 0, 0), -1), 0);
    runner.rec(sid)->self = scr_obj_ref(owner);
    EXPECT_EQ(scr_add_timer_event(sid, 50, 1), 0);
    EXPECT_TRUE(queue_find(owner, EVENT_TYPE_SCRIPT));
    EXPECT_EQ(scr_remove(sid), 0);
    EXPECT_FALSE(queue_find(owner, EVENT_TYPE_SCRIPT));
    obj_destroy(owner, nullptr);
}

// The number of queued events of a type.
int queued_count(int type) {
    static int counted;
    counted = 0;
    queue_clear_type(type, [](Object*, void*) {
        counted += 1;
        return 0;
    });
    return counted;
}

TEST_F(Timers, MidnightAndMapUpdatesQueueTheirSuccessors) {
    struct Case {
        int32_t clock_ticks;  // time of day
        bool map;
        uint32_t midnight_delay;
    };
    const Case cases[] = {
        {23 * 36000 + 59 * 600, false, 600},
        {0, true, 864000},
        {8 * 36000 + 24 * 600 + 599, true, 15 * 36000 + 36 * 600},
    };
    for (const Case& c : cases) {
        queue_clear();
        scr_time_set(5 * 864000 + c.clock_ticks);
        const uint32_t now = static_cast<uint32_t>(scr_time_ticks());
        std::snprintf(map_header()->name, sizeof map_header()->name, "%s", c.map ? "cellar.map" : "");
        ASSERT_EQ(scr_add_time_events(), 0);
        // Asked again (as map changes do), nothing is queued twice.
        ASSERT_EQ(scr_add_time_events(), 0);
        EXPECT_EQ(queued_count(EVENT_TYPE_MIDNIGHT), 1);
        EXPECT_EQ(queued_count(EVENT_TYPE_MAP_UPDATE), c.map ? 1 : 0);
        EXPECT_EQ(queue_find(nullptr, EVENT_TYPE_MAP_UPDATE), c.map);
        if (c.map) {
            EXPECT_EQ(queue_next_time(), now + 600);
        }
        queue_clear_type(EVENT_TYPE_MAP_UPDATE, nullptr);
        EXPECT_EQ(queue_next_time(), now + c.midnight_delay) << c.clock_ticks;
    }

    // At midnight jams go, locks stay, and one midnight and one update wait.
    Object* door = nullptr;
    ASSERT_EQ(obj_create_from_pid(&door, kSampleDoorPid), 0);
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(door, &prev);
    ASSERT_NE(node, nullptr);
    obj_unlink_node(door, node, prev);
    door->tile = 2020;
    obj_insert_node(node);
    ASSERT_EQ(obj_lock(door), 0);
    ASSERT_EQ(obj_jam_lock(door), 0);
    queue_clear();
    scr_time_set(7 * 864000);
    ASSERT_EQ(queue_add(0, nullptr, nullptr, EVENT_TYPE_MIDNIGHT), 0);
    ASSERT_EQ(queue_add(0, nullptr, nullptr, EVENT_TYPE_MAP_UPDATE), 0);
    EXPECT_EQ(queue_process(), 0);
    EXPECT_EQ(door->data.door.open_flags & (kLockLocked | kLockJammed), kLockLocked);
    const uint32_t now = static_cast<uint32_t>(scr_time_ticks());
    EXPECT_EQ(queue_next_time(), now + 600);
    EXPECT_EQ(scr_map_update_event(nullptr, nullptr), 0);
    EXPECT_EQ(queue_next_time(), now + 600);
    queue_clear_type(EVENT_TYPE_MAP_UPDATE, nullptr);
    EXPECT_EQ(queue_next_time(), now + 864000);
    EXPECT_TRUE(queue_find(nullptr, EVENT_TYPE_MIDNIGHT));
    queue_clear_type(EVENT_TYPE_MIDNIGHT, nullptr);
    EXPECT_TRUE(queue_is_empty());
    obj_destroy(door, nullptr);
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
    // Past 2^31 ticks the count reads negative, without overflow, and the
    // game's time has run out.
    const int32_t saved_quit = QuitRequest;
    QuitRequest = 0;
    scr_time_set(2147483647 - 10);
    scr_time_add_ticks(10);
    EXPECT_EQ(QuitRequest, 0);
    scr_time_add_ticks(1);
    EXPECT_EQ(scr_time_ticks(), INT32_MIN);
    EXPECT_EQ(QuitRequest, 2);
    scr_time_add_seconds(1);
    EXPECT_EQ(scr_time_ticks(), INT32_MIN + 10);
    QuitRequest = saved_quit;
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


// What a midnight that comes while a movie plays leaves queued (-1: none
// came).
int32_t g_midnight_left = -1;

// Steps the movie inside the input poll, as the script tick does, and
// serves a midnight in its middle.
void midnight_during_movie() {
    window_movie_step();
    if (gmovie_is_playing() && g_midnight_left == -1) {
        scr_midnight_event(nullptr, nullptr);
        g_midnight_left = queue_find(nullptr, EVENT_TYPE_MIDNIGHT) ? 1 : 0;
    }
}

// The queue takes a midnight event off before it runs it: one that comes
// during a movie does nothing else, but queues the next one all the same.
TEST(GameTime, AMidnightDuringAMovieStillQueuesTheNext) {
    WindowSession session;
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(config_init(&game_config));
    config_set_string(&game_config, "system", "language", "english");
    initMovie();
    gmovie_init();
    queue_init();
    const int32_t saved_time = scr_time_ticks();
    scr_time_set(5 * 864000 + 36000);
    session.folder().write("data/art/cuts/opening.mve", mve_solid_movie(6, 7));
    g_midnight_left = -1;
    task_add(midnight_during_movie);
    EXPECT_EQ(gmovie_play(2, 0), 0);
    task_remove(midnight_during_movie);
    EXPECT_EQ(g_midnight_left, 1);
    EXPECT_EQ(queue_next_time(), static_cast<uint32_t>(6 * 864000));
    queue_clear();
    scr_time_set(saved_time);
    gmovie_reset();
    exitMovie();
    config_exit(&game_config);
}

}  // namespace

// The story's dated movies. No movie files exist here: a due movie that
// cannot be shown counts as seen, so its effects happen once.
TEST_F(Timers, StoryMoviesByDayAndGlobals) {
    std::string values;
    for (int i = 0; i < 500; ++i) values += "GVAR :=0;\n";
    runner.writeFile("data/cellar7.gam", "GAME_GLOBAL_VARS:\n" + values);
    game_load_info();
    ASSERT_EQ(game_global_var_count(), 500);
    const int32_t saved_time = scr_time_ticks();
    const int32_t saved_quit = QuitRequest;
    struct Case {
        int day;
        int stage;  // global 494
        int movie;  // first check; the second check plays nothing
    };
    const Case cases[] = {
        {89, 0, -1}, {90, 0, 12}, {180, 0, 13}, {269, 0, 13}, {270, 0, 14}, {360, 0, 15}, {10, 3, 15},
    };
    for (const Case& c : cases) {
        gmovie_reset();
        game_set_global_var(47, 100);
        game_set_global_var(494, c.stage);
        scr_time_set(c.day * 864000 + 5);
        int movie = 99;
        scr_check_timed_movies(&movie, -1);
        EXPECT_EQ(movie, c.movie) << c.day;
        EXPECT_EQ(game_get_global_var(47), c.movie == -1 ? 100 : 85) << c.day;
        scr_check_timed_movies(&movie, -1);
        EXPECT_EQ(movie, -1) << c.day;
        EXPECT_EQ(game_get_global_var(47), c.movie == -1 ? 100 : 85) << c.day;
        EXPECT_EQ(QuitRequest, saved_quit);
    }
    // The game-over global ends the game every time, seen or not.
    game_set_global_var(7, 1);
    for (int expected : {4, -1}) {
        QuitRequest = 0;
        int movie = 99;
        scr_check_timed_movies(&movie, -1);
        EXPECT_EQ(movie, expected);
        EXPECT_EQ(QuitRequest, 2);
    }
    // The midnight event answers 1 when it played a movie.
    gmovie_reset();
    game_set_global_var(7, 0);
    scr_time_set(100 * 864000);
    EXPECT_EQ(scr_midnight_event(nullptr, nullptr), 1);
    EXPECT_EQ(scr_midnight_event(nullptr, nullptr), 0);

    gmovie_reset();
    QuitRequest = saved_quit;
    scr_time_set(saved_time);
    runner.writeFile("data/cellar7.gam", "GAME_GLOBAL_VARS:\n");
    game_load_info();
}
