// Game opcodes inside a running script: a loop of 10^6 iterations, each
// calling self_obj, local_var, global_var, obj_pid, tile_distance_objs and
// game_time once, run through exec_script_proc of one of 200 critter records
// on the map; against the same loop with a core opcode of equal stack effect
// in each place (Dup, Fetch, FetchGlobal, Negate, Subtract, Dup).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "support/script_runner.h"
#include "world/art.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"
#include "writers/proto_writer.h"
#include "writers/script_assembler.h"

namespace {

using namespace sasm;

constexpr int32_t kIterations = 1'000'000;
constexpr int kRecords = 200;
constexpr int kOpcodesPerIteration = 6;

constexpr uint16_t kSelfObj = 0x80BC;
constexpr uint16_t kLocalVar = 0x80C1;
constexpr uint16_t kGlobalVar = 0x80C5;
constexpr uint16_t kTileDistanceObjs = 0x80D3;
constexpr uint16_t kGameTime = 0x80EA;
constexpr uint16_t kObjPid = 0x8100;

// Program globals: 0 the loop's end value (unused), 1 the counter, 2 and 3
// two critters, 4 the sum of the distances (checked after the run).
std::vector<uint8_t> loop(bool game, int32_t first, int32_t second) {
    Assembler a;
    a.procedure("__none", "none");
    a.procedure("fallback", "fallback");
    a.procedure("talk_p_proc", "talk");
    a.label("start").op(SetGlobalsBase);
    a.pushInt(0).pushInt(0).pushInt(first).pushInt(second).pushInt(0);
    a.label("idle").op(Stop).jump("idle");
    a.procBegin("none").procEnd();
    a.procBegin("fallback").procEnd();

    const auto pick = [game](uint16_t game_op, uint16_t core_op) { return game ? game_op : core_op; };
    a.procBegin("talk");
    a.pushInt(5);  // frame local 0, also what Dup copies
    a.pushInt(0).pushInt(1).op(StoreGlobal);
    a.pushInt(0).pushInt(4).op(StoreGlobal);
    a.label("loop").pushAddress("done").pushInt(1).op(FetchGlobal).pushInt(kIterations).op(Less);
    a.op(BranchIfZero);
    // self_obj, obj_pid
    a.op(pick(kSelfObj, Dup)).op(pick(kObjPid, Negate)).op(Pop);
    // local_var 0
    a.pushInt(0).op(pick(kLocalVar, Fetch)).op(Pop);
    // global_var 0
    a.pushInt(0).op(pick(kGlobalVar, FetchGlobal)).op(Pop);
    // tile_distance_objs of the two critters, summed
    a.pushInt(2).op(FetchGlobal).pushInt(3).op(FetchGlobal).op(pick(kTileDistanceObjs, Subtract));
    a.pushInt(4).op(FetchGlobal).op(Add).pushInt(4).op(StoreGlobal);
    // game_time
    a.op(pick(kGameTime, Dup)).op(Pop);
    a.pushInt(1).op(FetchGlobal).pushInt(1).op(Add).pushInt(1).op(StoreGlobal);
    a.jump("loop");
    a.label("done").op(Pop).procEnd();
    return a.build();
}

struct OpcodeWorld {
    ScriptRunner runner{"game.int # local_vars=2\ncore.int # local_vars=2\n"};
    std::vector<Object*> critters;
    std::vector<int32_t> sids;
    bool ok = false;

    OpcodeWorld() {
        if (!runner.started()) return;
        std::string globals = "GAME_GLOBAL_VARS:\n";
        for (int i = 0; i < 100; ++i) globals += "GVAR :=3;\n";
        runner.writeFile("data/cellar7.gam", globals);
        if (game_load_info() != 0) return;
        for (int i = 0; i < kRecords; ++i) {
            Object* obj = nullptr;
            if (obj_create(&obj, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid) == -1) {
                return;
            }
            obj_move_to_tile(obj, 20100 + (i % 20) * 3 + (i / 20) * 400, 0, nullptr);
            critters.push_back(obj);
            const int32_t sid = runner.record(kScriptTypeCritter, i % 2);
            if (sid == -1) return;
            runner.rec(sid)->self = scr_obj_ref(obj);
            sids.push_back(sid);
        }
        const int32_t first = scr_obj_ref(critters[0]);
        const int32_t second = scr_obj_ref(critters[57]);
        runner.addProgram("game", loop(true, first, second));
        runner.addProgram("core", loop(false, first, second));
        ok = true;
    }
    ~OpcodeWorld() {
        scr_free_all();
        for (Object* obj : critters) obj_destroy(obj, nullptr);
    }
};

void run_loop(benchmark::State& state, int32_t list_index) {
    OpcodeWorld world;
    if (!world.ok) {
        state.SkipWithError("the script world did not start");
        return;
    }
    // The records of rows 0 and 1 alternate; 120 and 121 sit among the others.
    const int32_t sid = world.sids[static_cast<size_t>(120 + list_index)];
    for (auto _ : state) {
        exec_script_proc(sid, kProcTalk);
    }
    ScriptRecord* record = world.runner.rec(sid);
    if (record == nullptr || record->program == nullptr) {
        state.SkipWithError("the program did not run");
        return;
    }
    if (list_index == 0) {
        const int32_t distance = tile_hex_distance(world.critters[0]->tile, world.critters[57]->tile);
        if (programGlobal(record->program, 4) != kIterations * distance) {
            state.SkipWithError("tile_distance_objs gave a wrong sum");
            return;
        }
    }
    state.counters["ns_per_opcode"] = benchmark::Counter(
        static_cast<double>(kIterations) * kOpcodesPerIteration,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GameOpcodeLoop(benchmark::State& state) {
    run_loop(state, 0);
}
BENCHMARK(BM_GameOpcodeLoop)->Unit(benchmark::kMillisecond);

void BM_CoreOpcodeLoop(benchmark::State& state) {
    run_loop(state, 1);
}
BENCHMARK(BM_CoreOpcodeLoop)->Unit(benchmark::kMillisecond);

}  // namespace
