// The script manager with game objects: object ids, spatial triggers,
// explosion damage, the elevator request and the global variables in saves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/files/db.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"
#include "support/debug_capture.h"
#include "support/script_runner.h"
#include "writers/proto_writer.h"
#include "world/art.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"

namespace {

using namespace sasm;

constexpr uint16_t kOpSelfObj = 0x80BC;
constexpr uint16_t kOpDestroyObject = 0x80F4;

// Lists an object on a tile (list order only).
void list_on_tile(Object* obj, int tile, int elevation) {
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(obj, &prev);
    ASSERT_NE(node, nullptr);
    obj_unlink_node(obj, node, prev);
    obj->tile = tile;
    obj->elevation = elevation;
    obj_insert_node(node);
}

Object* make_object(int tile, int elevation) {
    Object* obj = nullptr;
    EXPECT_EQ(obj_create(&obj, art_fid_make(kArtMisc, 0, 0, 0, 0), -1), 0);
    if (obj != nullptr) list_on_tile(obj, tile, elevation);
    return obj;
}

// "spatial_p_proc" and "damage_p_proc" count their calls into globals 1
// and 2; "start" counts into global 3.
std::vector<uint8_t> watcher() {
    Assembler a = scriptProgram(4);
    a.procedure("spatial_p_proc", "spatial");
    a.procedure("damage_p_proc", "damage");
    a.procedure("start", "startp");
    for (auto [label, g] : {std::pair<const char*, int>{"spatial", 1}, {"damage", 2}, {"startp", 3}}) {
        a.procBegin(label).pushInt(g).op(FetchGlobal).pushInt(1).op(Add).pushInt(g).op(StoreGlobal).procEnd();
    }
    return a.build();
}

struct WithObjects : ::testing::Test {
    WithObjects() : runner("watcher.int\n") { runner.addProgram("watcher", watcher()); }
    int32_t calls(int32_t sid, int g) {
        ScriptRecord* r = runner.rec(sid);
        return r != nullptr && r->program != nullptr ? programGlobal(r->program, g) : 0;
    }
    int32_t spatial(int tile, int elevation, int radius, int32_t flags = 0) {
        int32_t sid = runner.record(kScriptTypeSpatial, 0);
        ScriptRecord* r = runner.rec(sid);
        r->tile_word = (elevation << 29) | tile;
        r->radius = radius;
        r->flags |= flags;
        return sid;
    }
    ScriptRunner runner;
};

TEST_F(WithObjects, NewObjectIdsSkipTakenOnes) {
    ASSERT_TRUE(runner.started());
    make_object(100, 0)->id = 5;
    make_object(101, 0)->id = 6;
    g_scr.object_id_counter = 4;
    EXPECT_EQ(new_obj_id(), 7);
    EXPECT_EQ(new_obj_id(), 8);
    DebugCapture log;
    g_scr.object_id_counter = 17999;
    EXPECT_EQ(new_obj_id(), 18000);
    EXPECT_TRUE(log.contains("\n    ERROR: new_obj_id() !!!! Picked PLAYER ID!!!!"));
    g_scr.object_id_counter = 4;
}

TEST_F(WithObjects, SpatialTriggersByTileRadiusAndElevation) {
    Object* walker = make_object(20100, 0);
    int32_t exact = spatial(20100, 0, 0);
    int32_t near = spatial(20102, 0, 3);
    int32_t above = spatial(20100, 1, 3);
    int32_t hidden = spatial(20100, 0, 3, kScriptNoSpatial);
    int32_t far = spatial(20110, 0, 3);
    // The iteration gives the records of an elevation not hidden from searches.
    std::vector<int32_t> listed;
    for (ScriptRecord* r = scr_spatial_first(0); r != nullptr; r = scr_spatial_next()) listed.push_back(r->sid);
    EXPECT_EQ(listed, (std::vector<int32_t>{exact, near, far}));
    struct Move {
        int tile;
        int elevation;
        bool ran;
        std::vector<int32_t> hit;
    };
    const Move moves[] = {
        {20100, 0, true, {exact, near}},
        {20101, 0, true, {near}},
        {5, 0, false, {}},
        {20100, 1, true, {above}},
        {20102 - 3 * 200, 0, true, {near}},
        {20102 - 4 * 200, 0, true, {}},
    };
    for (const Move& m : moves) {
        std::vector<int32_t> before;
        for (int32_t sid : {exact, near, above, hidden, far}) before.push_back(calls(sid, 1));
        EXPECT_EQ(scr_check_spatial_triggers(walker, m.tile, m.elevation), m.ran) << m.tile;
        int i = 0;
        for (int32_t sid : {exact, near, above, hidden, far}) {
            bool expected = std::find(m.hit.begin(), m.hit.end(), sid) != m.hit.end();
            EXPECT_EQ(calls(sid, 1) - before[i], expected ? 1 : 0) << m.tile << " sid " << std::hex << sid;
            ++i;
        }
    }
    EXPECT_EQ(scr_obj_deref(runner.rec(exact)->source), nullptr);  // cleared after the call
    // Hidden or flat movers and a switched-off trigger run nothing.
    walker->flags |= OBJECT_FLAT;
    EXPECT_FALSE(scr_check_spatial_triggers(walker, 20100, 0));
    walker->flags &= ~OBJECT_FLAT;
    scr_spatial_triggers_off();
    EXPECT_FALSE(scr_check_spatial_triggers(walker, 20100, 0));
    scr_spatial_triggers_off();
    scr_spatial_triggers_on();
    EXPECT_FALSE(scr_check_spatial_triggers(walker, 20100, 0));  // still off: off twice, on once
    scr_spatial_triggers_on();
    EXPECT_TRUE(scr_check_spatial_triggers(walker, 20100, 0));
}

TEST_F(WithObjects, ExplosionDamageReachesScriptsInTheRadius) {
    Object* bomb = make_object(20100, 0);
    Object* crate = make_object(20103, 0);
    Object* far = make_object(20110, 0);
    int32_t crateSid = runner.record(kScriptTypeItem, 0);
    runner.rec(crateSid)->self = scr_obj_ref(crate);
    int32_t farSid = runner.record(kScriptTypeItem, 0);
    runner.rec(farSid)->self = scr_obj_ref(far);
    int32_t trap = spatial(20101, 0, 0);
    int32_t other = spatial(20101, 1, 0);
    EXPECT_EQ(scr_explosion_damage(bomb, 20100, 3, 0), 0);
    EXPECT_EQ(calls(crateSid, 3), 1);  // never loaded: its start ran first
    EXPECT_EQ(calls(crateSid, 2), 1);
    EXPECT_EQ(runner.rec(crateSid)->fixed_param, 20);
    EXPECT_EQ(runner.rec(crateSid)->target, scr_obj_ref(bomb));
    EXPECT_EQ(calls(farSid, 2), 0);
    EXPECT_EQ(calls(other, 2), 0);
    // The spatial record was never loaded: its table is empty, so it is not hit.
    EXPECT_EQ(calls(trap, 2), 0);
    exec_script_proc(trap, kProcStart);
    scr_explosion_damage(bomb, 20100, 3, 0);
    EXPECT_EQ(calls(trap, 2), 1);
    EXPECT_TRUE(scr_spatial_triggers_enabled());
}

TEST_F(WithObjects, ElevatorMarkerFiveRowsAboveIsFoundBelowIsNot) {
    Object* player = make_object(20100, 1);
    Object* marker = make_object(20100 - 5 * 200, 1);
    marker->pid = 0x200050D;
    marker->data.elevator.type = 7;
    marker->data.elevator.level = 2;
    ASSERT_EQ(scripts_request_elevator(player, 3), 0);
    int32_t kind = 0, level = 0;
    scr_request_elevator_data(&kind, &level);
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(level, 2);
    EXPECT_NE(scr_request_word() & kRequestElevator, 0);
    list_on_tile(marker, 20100 + 5 * 200, 1);
    ASSERT_EQ(scripts_request_elevator(player, 3), 0);
    scr_request_elevator_data(&kind, &level);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(level, 1);
    for (int bad : {-1, 24, -5}) EXPECT_EQ(scripts_request_elevator(player, bad), -1) << bad;
    marker->data.elevator.type = 24;  // a marker of a kind the panel does not know
    list_on_tile(marker, 20100, 1);
    EXPECT_EQ(scripts_request_elevator(player, 3), -1);
    DebugCapture log;
    player->tile = -1;
    EXPECT_EQ(scripts_request_elevator(player, 3), -1);
    EXPECT_TRUE(log.contains("\nError: scripts_request_elevator! Bad tile num"));
}

// A spatial script's own object is a hidden marker on the record's tile and
// elevation, made once for the record: what the script asks about its self
// answers for that place, and the opcodes that compare their object with the
// self use the same marker on every run.
TEST(ScriptSelf, ASpatialScriptsSelfStandsOnItsTile) {
    constexpr uint16_t kOpTileNum = 0x80D4;
    constexpr uint16_t kOpElevation = 0x80EC;
    constexpr uint16_t kOpCreateObject = 0x80B7;
    constexpr uint16_t kOpDistanceObjs = 0x80D3;
    constexpr uint16_t kOpAttack = 0x80D0;
    constexpr uint16_t kOpKillCritter = 0x80ED;
    constexpr uint16_t kOpCritterDamage = 0x80EF;
    ScriptRunner spot("spot.int\n");
    ASSERT_TRUE(spot.started());
    Object* neighbour = make_object(20302, 1);
    Object* victim = nullptr;
    ASSERT_EQ(obj_create(&victim, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
    ASSERT_EQ(obj_move_to_tile(victim, 20310, 1, nullptr), 0);
    // Globals: 1 tile, 2 elevation, 3 the object made at the self's tile,
    // 4 its tile, 5 the distance to the neighbour, 6 the self.
    Assembler a = scriptProgram(8);
    a.procedure("spatial_p_proc", "spatial");
    a.procBegin("spatial");
    a.op(kOpSelfObj).op(kOpTileNum).pushInt(1).op(StoreGlobal);
    a.op(kOpSelfObj).op(kOpElevation).pushInt(2).op(StoreGlobal);
    a.pushInt(kSampleMiscItemPid).op(kOpSelfObj).op(kOpTileNum).op(kOpSelfObj).op(kOpElevation).pushInt(-1);
    a.op(kOpCreateObject).pushInt(3).op(StoreGlobal);
    a.pushInt(3).op(FetchGlobal).op(kOpTileNum).pushInt(4).op(StoreGlobal);
    a.op(kOpSelfObj).pushInt(scr_obj_ref(neighbour)).op(kOpDistanceObjs).pushInt(5).op(StoreGlobal);
    // Opcodes that ask whether their object is the self.
    a.pushInt(3).op(FetchGlobal).op(kOpDestroyObject);
    a.pushInt(scr_obj_ref(victim)).pushInt(0).pushInt(0).pushInt(0).pushInt(0).pushInt(0).pushInt(0).pushInt(1);
    a.op(kOpAttack);
    a.pushInt(scr_obj_ref(victim)).pushInt(1).pushInt(0x200).op(kOpCritterDamage);
    a.pushInt(scr_obj_ref(victim)).pushInt(48).op(kOpKillCritter);
    a.op(kOpSelfObj).pushInt(6).op(StoreGlobal);
    a.procEnd();
    spot.addProgram("spot", a.build());
    const int32_t sid = spot.record(kScriptTypeSpatial, 0);
    spot.rec(sid)->tile_word = (1 << 29) | 20300;
    spot.rec(sid)->radius = 0;
    const Fid markerFid = art_fid_make(kArtInterface, 3, 0, 0, 0);
    const auto markers = [&] {
        int count = 0;
        for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
            count += obj->fid == markerFid && obj->pid == -1 ? 1 : 0;
        }
        for (ObjectListNode* node = obj_offgrid_list(); node != nullptr; node = node->next) {
            count += node->obj->fid == markerFid && node->obj->pid == -1 ? 1 : 0;
        }
        return count;
    };
    int32_t self = 0;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(exec_script_proc(sid, kProcSpatial), 0);
        const ScriptProgram* p = spot.rec(sid)->program;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(programGlobal(p, 1), 20300);
        EXPECT_EQ(programGlobal(p, 2), 1);
        EXPECT_NE(programGlobal(p, 3), 0);
        EXPECT_EQ(programGlobal(p, 4), 20300);
        EXPECT_EQ(programGlobal(p, 5), 2);
        if (run == 0) self = programGlobal(p, 6);
        EXPECT_EQ(programGlobal(p, 6), self);
        EXPECT_EQ(markers(), 1);
    }
    Object* marker = scr_obj_deref(self);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->sid, sid);
    EXPECT_EQ(marker->id, spot.rec(sid)->owner_id);
    EXPECT_NE(marker->flags & OBJECT_HIDDEN, 0);
    EXPECT_NE(marker->flags & OBJECT_FLAT, 0);
}

// Without a player there is no script to set: the setting says so itself.
TEST(ScriptSelf, PlayersScriptWithoutAPlayer) {
    Object* const player = obj_dude;
    obj_dude = nullptr;
    DebugCapture log;
    EXPECT_EQ(scr_set_dude_script(), -1);
    obj_dude = player;
    EXPECT_TRUE(log.contains("Error in scr_set_dude_script: obj_dude uninitialized!")) << log.text();
}

struct Globals {
    explicit Globals(ScriptRunner& runner, const std::string& values) : runner_(runner) {
        runner_.writeFile("data/cellar7.gam", "GAME_GLOBAL_VARS:\n" + values);
        game_load_info();
    }
    ~Globals() {
        runner_.writeFile("data/cellar7.gam", "GAME_GLOBAL_VARS:\n");
        game_load_info();
    }
    ScriptRunner& runner_;
};

TEST_F(WithObjects, GlobalVariablesInSavesAndSkipped) {
    Globals globals(runner, "GVAR_A :=1;\nGVAR_B :=2;\nGVAR_C :=3;\n");
    ASSERT_EQ(game_global_var_count(), 3);
    std::string path = runner.world().folder().at("save.bin");
    File* out = db_open(path.c_str(), "wb");
    ASSERT_EQ(scr_save_global_vars(out), 0);
    ASSERT_EQ(scr_save_global_vars(out), 0);
    db_close(out);
    game_set_global_var(0, 99);
    File* in = db_open(path.c_str(), "rb");
    EXPECT_EQ(scr_load_global_vars(in), 0);
    EXPECT_EQ(game_get_global_var(0), 1);
    game_set_global_var(1, 50);
    EXPECT_EQ(scr_skip_global_vars(in), 0);
    EXPECT_EQ(game_get_global_var(1), 50);
    EXPECT_EQ(scr_skip_global_vars(in), -1);  // nothing left to read
    db_close(in);
}

// Procedures that destroy their own object in the middle of a walk: each
// destruction removes a record, and the list's last record moves into its
// slot. Every record still runs once, and none twice.
TEST(ScriptWalks, ProceduresDestroyingTheirObjectsDuringEachWalk) {
    // Row 0 (the player's script) is plain; "start" (row 1),
    // "map_update_p_proc" (row 2) or "damage_p_proc" (row 3) destroys the
    // script's own object.
    ScriptRunner runner("plain.int\nwreck1.int\nwreck2.int\nwreck3.int\n");
    ASSERT_TRUE(runner.started());
    runner.addProgram("plain", scriptProgram(1).build());
    const char* const procs[] = {"start", "map_update_p_proc", "damage_p_proc"};
    for (int row = 1; row <= 3; ++row) {
        Assembler a = scriptProgram(1);
        a.procedure(procs[row - 1], "wreck");
        a.procBegin("wreck").op(kOpSelfObj).op(kOpDestroyObject).procEnd();
        runner.addProgram("wreck" + std::to_string(row), a.build());
    }
    struct Case {
        const char* name;
        int row;
        std::function<void(Object*)> walk;
    };
    const Case cases[] = {
        {"start of every record", 1, [](Object*) { scr_load_all_scripts(); }},
        {"map update", 2, [](Object*) { scr_exec_map_update(); }},
        {"explosion", 3, [](Object* bomb) { scr_explosion_damage(bomb, 20100, 3, 0); }},
    };
    Object* bomb = make_object(20100, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> refs;
        for (int i = 0; i < 5; ++i) {
            Object* obj = make_object(20101 + i % 2, 0);
            const int32_t sid = runner.record(kScriptTypeItem, c.row);
            obj->sid = sid;
            runner.rec(sid)->self = scr_obj_ref(obj);
            refs.push_back(scr_obj_ref(obj));
            // Loaded first, so that the table holds the walked procedure.
            if (c.row != 1) exec_script_proc(sid, kProcNo);
        }
        c.walk(bomb);
        for (int32_t ref : refs) EXPECT_EQ(scr_obj_deref(ref), nullptr);
        EXPECT_EQ(scr_count_type(kScriptTypeItem), 0);
        EXPECT_TRUE(scr_spatial_triggers_enabled());
    }
}

}  // namespace
