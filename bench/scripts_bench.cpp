// Script manager hot paths. The record of a running program
// (scr_find_sid_from_program then scr_ptr) among 1,000 records, against one
// std::unordered_map lookup from program to record; spatial checks of
// 100,000 moves among 200 spatial records, against a bare tile_hex_distance
// loop over the same records' tiles.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "script/scripts.h"
#include "script/scripts_internal.h"
#include "support/object_world.h"
#include "world/object.h"
#include "world/tile.h"

namespace {

constexpr int kRecords = 1000;
constexpr int kSpatial = 200;
constexpr int kMoves = 100000;

// Programs are only used as keys here: distinct addresses stand in for them.
std::vector<ScriptProgram*> fake_programs(int n) {
    static std::vector<char> bytes(static_cast<size_t>(kRecords) * 8);
    std::vector<ScriptProgram*> programs;
    for (int i = 0; i < n; ++i) programs.push_back(reinterpret_cast<ScriptProgram*>(&bytes[static_cast<size_t>(i) * 8]));
    return programs;
}

struct RecordsGuard {
    ~RecordsGuard() { scr_free_all(); }
};

void BM_RecordOfProgram(benchmark::State& state) {
    RecordsGuard guard;
    std::vector<ScriptProgram*> programs = fake_programs(kRecords);
    std::vector<int32_t> sids;
    for (int i = 0; i < kRecords; ++i) {
        int32_t sid = -1;
        scr_create(&sid, 1 + i % 4);
        sids.push_back(sid);
    }
    // Link each record to its program the way a first run does.
    for (int i = 0; i < kRecords; ++i) {
        ScriptRecord* r = nullptr;
        scr_ptr(sids[static_cast<size_t>(i)], &r);
        r->program = programs[static_cast<size_t>(i)];
        scr_program_index_put(r->program, r->sid);
    }
    std::mt19937 random(3);
    std::vector<int> order(4096);
    for (int& o : order) o = static_cast<int>(random() % kRecords);
    size_t k = 0;
    for (auto _ : state) {
        ScriptRecord* r = nullptr;
        int32_t sid = scr_find_sid_from_program(programs[static_cast<size_t>(order[k++ & 4095])]);
        scr_ptr(sid, &r);
        benchmark::DoNotOptimize(r);
    }
}

void BM_RecordOfProgramBaseline(benchmark::State& state) {
    std::vector<ScriptProgram*> programs = fake_programs(kRecords);
    std::vector<ScriptRecord> records(kRecords);
    std::unordered_map<const ScriptProgram*, ScriptRecord*> map;
    for (int i = 0; i < kRecords; ++i) map[programs[static_cast<size_t>(i)]] = &records[static_cast<size_t>(i)];
    std::mt19937 random(3);
    std::vector<int> order(4096);
    for (int& o : order) o = static_cast<int>(random() % kRecords);
    size_t k = 0;
    for (auto _ : state) {
        ScriptRecord* r = map.find(programs[static_cast<size_t>(order[k++ & 4095])])->second;
        benchmark::DoNotOptimize(r);
    }
}

struct SpatialWorld {
    ObjectWorld world;
    Object* walker = nullptr;
    std::vector<int> tiles;
    std::vector<int> moves;
    SpatialWorld() {
        std::mt19937 random(9);
        for (int i = 0; i < kSpatial; ++i) {
            int32_t sid = -1;
            scr_create(&sid, kScriptTypeSpatial);
            ScriptRecord* r = nullptr;
            scr_ptr(sid, &r);
            int tile = 2000 + static_cast<int>(random() % 36000);
            r->tile_word = tile;
            r->radius = 2;
            tiles.push_back(tile);
        }
        for (int i = 0; i < kMoves; ++i) moves.push_back(2000 + static_cast<int>(random() % 36000));
        obj_create(&walker, art_fid_make(kArtMisc, 0, 0, 0, 0), -1);
        // Triggers on, scripts not running: a hit costs the walk and the
        // refused run, no program.
        g_scr.spatial_on = true;
    }
    ~SpatialWorld() {
        g_scr.spatial_on = false;
        scr_free_all();
    }
};

void BM_SpatialChecks(benchmark::State& state) {
    SpatialWorld w;
    for (auto _ : state) {
        int ran = 0;
        for (int tile : w.moves) ran += scr_check_spatial_triggers(w.walker, tile, 0) ? 1 : 0;
        benchmark::DoNotOptimize(ran);
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}

void BM_SpatialChecksBaseline(benchmark::State& state) {
    SpatialWorld w;
    for (auto _ : state) {
        int hits = 0;
        for (int tile : w.moves) {
            for (int spatial : w.tiles) hits += tile_hex_distance(spatial, tile) <= 2 ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}

BENCHMARK(BM_RecordOfProgram);
BENCHMARK(BM_RecordOfProgramBaseline);
BENCHMARK(BM_SpatialChecks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpatialChecksBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
