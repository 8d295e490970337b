// Blocker queries on a crowded map: obj_blocker_at_tile for every tile of an
// elevation holding 3,000 objects (a tenth of the critters multi-hex), against
// walking the same seven tile lists (the tile and its six neighbours) with no
// tests at all.
#include <benchmark/benchmark.h>

#include <random>

#include "support/object_world.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"

namespace {

constexpr int kObjects = 3000;

struct CrowdedMap {
    ObjectWorld world;
    CrowdedMap() {
        std::mt19937 random(5);
        std::uniform_int_distribution<int> tile(0, kObjTileCount - 1);
        const int types[] = {kArtCritters, kArtScenery, kArtWalls, kArtItems, kArtMisc};
        for (int i = 0; i < kObjects; ++i) {
            const int type = types[i % 5];
            Object* obj = nullptr;
            obj_create(&obj, art_fid_make(type, 0, 0, 0, 0), -1);
            if (type == kArtCritters && i % 10 == 0) obj->flags |= OBJECT_MULTIHEX;
            if (type == kArtScenery && i % 3 == 0) obj->flags |= OBJECT_NO_BLOCK;
            ObjectListNode* prev = nullptr;
            ObjectListNode* node = obj_find_node(obj, &prev);
            obj_unlink_node(obj, node, prev);
            obj->tile = tile(random);
            obj->elevation = i % 7 == 0 ? 1 : 0;
            obj_insert_node(node);
        }
    }
};

void BM_BlockerAtEveryTile(benchmark::State& state) {
    const CrowdedMap map;
    for (auto _ : state) {
        int found = 0;
        for (int tile = 0; tile < kObjTileCount; ++tile) {
            if (obj_blocker_at_tile(nullptr, tile, 0) != nullptr) ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjTileCount);
}
BENCHMARK(BM_BlockerAtEveryTile)->Unit(benchmark::kMillisecond);

// Baseline: the tile's list and its six neighbours' lists walked to the end.
void BM_WalkSevenListsAtEveryTile(benchmark::State& state) {
    const CrowdedMap map;
    for (auto _ : state) {
        int seen = 0;
        for (int tile = 0; tile < kObjTileCount; ++tile) {
            for (ObjectListNode* n = obj_tile_list(tile); n != nullptr; n = n->next) ++seen;
            for (int direction = 0; direction < 6; ++direction) {
                const int neighbour = tile_step(tile, direction, 1);
                for (ObjectListNode* n = obj_tile_list(neighbour); n != nullptr; n = n->next) ++seen;
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * kObjTileCount);
}
BENCHMARK(BM_WalkSevenListsAtEveryTile)->Unit(benchmark::kMillisecond);

}  // namespace
