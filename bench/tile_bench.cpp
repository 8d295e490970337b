/*
 * Times the conversions between tiles and screen points and the distance between two tiles, with a
 * step-by-step walk as the yardstick for the distance. Each benchmark calls init_view first, since
 * the tile functions work on the view that tile_init sets up. Inputs come from fixed arithmetic,
 * so runs see the same sequence.
 */
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "world/tile.h"

namespace {

void init_view() {
    // Static, because tile_init receives raw pointers into this memory and the tile calls come
    // after this function has returned.
    static std::vector<unsigned char> buffer(640 * 380);
    static std::vector<int32_t> squares(3 * kSquareGridSize);
    int32_t* arrays[3] = {squares.data(), squares.data() + kSquareGridSize,
                          squares.data() + 2 * kSquareGridSize};
    tile_init(arrays, 100, 100, 200, 200, buffer.data(), 640, 380, 640, nullptr);
}

void BM_TileToScreen(benchmark::State& state) {
    init_view();
    int tile = 0;
    for (auto _ : state) {
        int x = 0, y = 0;
        tile_to_screen(tile, &x, &y, 0);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        // 7919 is prime, so the steps reach every tile before repeating unless the grid size is a
        // multiple of it.
        tile = (tile + 7919) % kTileGridSize;
    }
}
BENCHMARK(BM_TileToScreen);

void BM_TileFromScreen(benchmark::State& state) {
    init_view();
    int x = 0, y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tile_from_screen(x, y, 0));
        x = (x + 37) % 640;
        y = (y + 13) % 380;
    }
}
BENCHMARK(BM_TileFromScreen);

// Pairs of tiles away from the grid's edges, where the greedy walk toward
// the target (the baseline) stays on the grid.
std::vector<std::pair<int, int>> inner_pairs() {
    std::vector<std::pair<int, int>> pairs;
    unsigned seed = 12345;
    auto next = [&seed](int range) {
        // The high bits are used because the low bits of such a generator repeat after short
        // cycles. The unsigned product wraps by definition.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < 1024; ++i) {
        // Rows and columns both fall in 40 to 159, at least 40 tiles from each edge of the 200 by
        // 200 grid.
        int a = (40 + next(120)) * 200 + 40 + next(120);
        int b = (40 + next(120)) * 200 + 40 + next(120);
        pairs.emplace_back(a, b);
    }
    return pairs;
}

void BM_TileHexDistance(benchmark::State& state) {
    init_view();
    const auto pairs = inner_pairs();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tile_hex_distance(pairs[i].first, pairs[i].second));
        i = (i + 1) % pairs.size();
    }
}
BENCHMARK(BM_TileHexDistance);

// Baseline: the step-by-step walk toward the target by screen direction.
void BM_GreedyWalkDistance(benchmark::State& state) {
    init_view();
    const auto pairs = inner_pairs();
    size_t i = 0;
    for (auto _ : state) {
        int a = pairs[i].first;
        const int b = pairs[i].second;
        int count = 0;
        while (a != b) {
            // The parity of the column picks the row of offsets: tile 8041 is in column 41, so row
            // 1 applies. The loop ends only when the walk lands exactly on b.
            a += tile_neighbour_offsets[(a % 200) & 1][tile_direction_to(a, b)];
            ++count;
        }
        benchmark::DoNotOptimize(count);
        i = (i + 1) % pairs.size();
    }
}
BENCHMARK(BM_GreedyWalkDistance);

}  // namespace
