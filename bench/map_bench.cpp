// Loading a map: map_read_file of a full map (three elevations of squares,
// 3,000 objects on them, no scripts, the art already cached by a first load)
// against reading the same file's bytes through the data-file layer as words
// with db_read_int_array.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/files/db.h"
#include "support/debug_capture.h"
#include "support/map_world.h"
#include "world/art.h"
#include "world/map.h"
#include "world/object.h"
#include "writers/map_writer.h"
#include "writers/object_writer.h"

namespace {

constexpr int kObjects = 3000;
constexpr const char* kMapName = "BENCH.MAP";
constexpr const char* kMapPath = "maps\\BENCH.MAP";

// The art of the fixture's objects (and what they hold) on lines that this
// world's art lists have files for: line 1 of items, scenery and misc.
void use_existing_art(ObjectFixture& object) {
    const int type = (object.fid >> 24) & 0xF;
    if (type == kArtItems || type == kArtScenery || type == kArtMisc) object.fid = (object.fid & ~0xFFF) | 1;
    for (auto& held : object.inventory) use_existing_art(held.object);
}

std::vector<unsigned char> full_map() {
    std::mt19937 draw(11);
    MapFixture map;
    map.name = kMapName;
    for (auto& squares : map.squares) {
        squares.resize(kMapFixtureSquares);
        for (int32_t& square : squares) {
            square = map_square(1 + static_cast<int>(draw() % 2), 1 + static_cast<int>(draw() % 2));
        }
    }
    // The sample map's objects (a critter, a weapon, a chest holding a
    // container holding a key, a lit lamp, an exit grid), over and over.
    const std::vector<ObjectFixture> sample = object_sample_objects();
    int32_t id = 1000;
    for (int placed = 0; placed < kObjects;) {
        for (ObjectFixture object : sample) {
            if (placed == kObjects) break;
            object.id = id++;
            use_existing_art(object);
            object.tile = static_cast<int32_t>(draw() % 40000);
            object.elevation = placed % 3;
            map.objects[placed % 3].push_back(object);
            ++placed;
        }
    }
    return map_file_bytes(map);
}

// One load of the map; the map is emptied first (not timed) so that no load
// saves the one before it.
int read_once() {
    File* file = db_open(kMapPath, "rb");
    if (file == nullptr) return -1;
    const int result = map_read_file(file);
    db_close(file);
    return result;
}

// The map world starts only in a process where no other case keeps a world
// of its own started (run these cases with --benchmark_filter=BM_MapRead).
bool world_free(benchmark::State& state) {
    if (obj_dude == nullptr) return true;
    state.SkipWithError("another case of this process keeps a world started");
    return false;
}

void BM_MapReadFile(benchmark::State& state) {
    if (!world_free(state)) return;
    MapWorld world;
    if (!world.ok()) {
        state.SkipWithError("the map world did not start");
        return;
    }
    world.write_map(kMapName, full_map());
    DebugCapture log;
    if (read_once() != 0) {
        std::fprintf(stderr, "%s\n", log.text().c_str());
        state.SkipWithError("the map did not load");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        map_clear_to_empty();
        state.ResumeTiming();
        const int result = read_once();
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(world.read(kMapPath).size()));
}
BENCHMARK(BM_MapReadFile)->Unit(benchmark::kMillisecond);

// Baseline: the same file's bytes read as big-endian words through the
// data-file layer.
void BM_MapReadRawWords(benchmark::State& state) {
    if (!world_free(state)) return;
    MapWorld world;
    if (!world.ok()) {
        state.SkipWithError("the map world did not start");
        return;
    }
    world.write_map(kMapName, full_map());
    const int32_t words = static_cast<int32_t>(world.read(kMapPath).size() / 4);
    std::vector<int32_t> buffer(static_cast<size_t>(words));
    for (auto _ : state) {
        File* file = db_open(kMapPath, "rb");
        const int result = file != nullptr ? db_read_int_array(file, buffer.data(), words) : -1;
        if (file != nullptr) db_close(file);
        benchmark::DoNotOptimize(result);
        int32_t* const data = buffer.data();
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(words) * 4);
}
BENCHMARK(BM_MapReadRawWords)->Unit(benchmark::kMillisecond);

}  // namespace
