// Hex paths: anim_make_path_func against a plain breadth-first search written
// here over the same grid and the same blocking procedure, stopped after the
// same number of expanded hexes (2000). Worst cases (a goal enclosed by a
// ring, a U-shaped trap, a long diagonal) and 10,000 typical queries of 3 to
// 25 hexes, with a bitset blocker and with obj_blocker_at_tile over populated
// tile lists.
#include <benchmark/benchmark.h>

#include <bitset>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "support/object_world.h"
#include "world/anim_path.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"

namespace {

// Times two path searches on identical inputs. A layout or a generated map fills the global
// g_walls, and the chosen search asks about single hexes through a PathBlockProc, where bfs_path
// takes a null answer as free. The benchmark functions are thin wrappers that pick the map, the
// blocker and the search; worst_case and typical_queries do the work, with all set-up outside the
// timed loop. Since g_walls is shared, both fill it before timing and clear it afterwards.
std::bitset<kTileGridSize> g_walls;
Object g_wall{};

// bfs_path only compares the answer with null, so one object can stand for every wall.
Object* wall_at(Object*, int tile, int) { return g_walls.test(static_cast<size_t>(tile)) ? &g_wall : nullptr; }

int hex(int row, int column) { return row * kTileGridWidth + column; }

// The textbook baseline: breadth-first over the six neighbours, the goal not
// tested for blocking, stopped after kPathNodeMax expanded hexes; rebuilds the
// directions from a parent table.
int bfs_path(Object* mover, int from, int to, unsigned char* out, PathBlockProc block) {
    static uint8_t seen[kTileGridSize / 8];
    // A hex is marked in seen as it enters the queue, so it enters at most once and kTileGridSize
    // slots are enough. Only seen is cleared per call: queue and via are read just where this call
    // has written.
    static int queue[kTileGridSize];
    static int8_t via[kTileGridSize];
    std::memset(seen, 0, sizeof seen);
    int head = 0;
    int tail = 0;
    queue[tail++] = from;
    // One bit per hex: tile 20100 is bit 4 of byte 2512.
    seen[from >> 3] |= static_cast<uint8_t>(1u << (from & 7));
    via[from] = -1;
    int expanded = 0;
    while (head < tail) {
        int t = queue[head++];
        // The goal is recognised when it leaves the queue. If from equals to, no step is collected
        // and the result is 0, the same as for no path.
        if (t == to) {
            int n = 0;
            unsigned char reversed[kTileGridSize > 4000 ? 4000 : kTileGridSize];
            while (t != from && n < 4000) {
                int d = via[t];
                reversed[n++] = static_cast<unsigned char>(d);
                // via holds the direction that led into t, and three further round is its
                // opposite: a hex entered by direction 1 is left by direction 4, back to its
                // parent.
                t = tile_step(t, (d + 3) % 6, 1);
            }
            // Steps were collected from the goal back, so a path a, b, c lies in reversed as c, b,
            // a and is copied from the end. A path longer than kPathMaxDirections keeps the steps
            // nearest the start.
            int count = n < kPathMaxDirections ? n : kPathMaxDirections;
            for (int i = 0; i < count; ++i) out[i] = reversed[n - 1 - i];
            return count;
        }
        // Counted after the goal test: a goal that leaves the queue as number kPathNodeMax is
        // still found, while another hex in that place ends the search before its neighbours are
        // looked at.
        if (++expanded == kPathNodeMax) return 0;
        for (int d = 0; d < 6; ++d) {
            int next = tile_step(t, d, 1);
            if (seen[next >> 3] & (1u << (next & 7))) continue;
            // A blocked hex is not marked as seen, so block is asked about it again from each
            // further neighbour that gets expanded.
            if (next != to && block(mover, next, mover->elevation) != nullptr) continue;
            seen[next >> 3] |= static_cast<uint8_t>(1u << (next & 7));
            via[next] = static_cast<int8_t>(d);
            queue[tail++] = next;
        }
    }
    return 0;
}

Object& mover() {
    static Object m{};
    m.pid = 0x05000001;
    // The elevation bfs_path hands to the blocker; TypicalMap places its objects on the same one.
    m.elevation = 0;
    return m;
}

struct Query {
    int from;
    int to;
};

// Layouts of the worst cases.
enum class Layout { Ring, UTrap, Diagonal };

Query layout(Layout which) {
    g_walls.reset();
    g_wall.fid = art_fid_make(kArtWalls, 1, 0, 0, 0);
    switch (which) {
    case Layout::Ring: {
        int goal = hex(100, 100);
        // With all six neighbours walled, exempting the goal from the blocking test does not help:
        // bfs_path runs to its limit and returns 0.
        for (int d = 0; d < 6; ++d) g_walls.set(static_cast<size_t>(tile_step(goal, d, 1)));
        return {hex(60, 60), goal};
    }
    case Layout::UTrap: {
        // A U open away from the goal, the walker inside it.
        for (int c = 80; c <= 120; ++c) g_walls.set(static_cast<size_t>(hex(120, c)));
        for (int r = 90; r <= 120; ++r) {
            g_walls.set(static_cast<size_t>(hex(r, 80)));
            g_walls.set(static_cast<size_t>(hex(r, 120)));
        }
        // The walker is 5 rows from the closed end at row 120 and the goal 20 rows behind it, so
        // the way out leads back past row 90. Between the arms lie 39 by 30, or 1170, hexes to
        // search first.
        return {hex(115, 100), hex(140, 100)};
    }
    case Layout::Diagonal:
        return {hex(20, 20), hex(90, 90)};
    }
    // Every Layout returns above; this serves only a value outside the enum.
    return {0, 0};
}

void worst_case(benchmark::State& state, Layout which, bool baseline) {
    const ObjectWorld world;
    Query q = layout(which);
    unsigned char directions[kPathMaxDirections];
    for (auto _ : state) {
        int n = baseline ? bfs_path(&mover(), q.from, q.to, directions, wall_at)
                         : anim_make_path_func(&mover(), q.from, q.to, directions, 0, wall_at);
        benchmark::DoNotOptimize(n);
    }
    g_walls.reset();
}

void BM_PathRing(benchmark::State& state) { worst_case(state, Layout::Ring, false); }
void BM_PathRingBfs(benchmark::State& state) { worst_case(state, Layout::Ring, true); }
void BM_PathUTrap(benchmark::State& state) { worst_case(state, Layout::UTrap, false); }
void BM_PathUTrapBfs(benchmark::State& state) { worst_case(state, Layout::UTrap, true); }
void BM_PathDiagonal(benchmark::State& state) { worst_case(state, Layout::Diagonal, false); }
void BM_PathDiagonalBfs(benchmark::State& state) { worst_case(state, Layout::Diagonal, true); }
BENCHMARK(BM_PathRing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathRingBfs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathUTrap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathUTrapBfs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathDiagonal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathDiagonalBfs)->Unit(benchmark::kMicrosecond);

// 10,000 queries of 3 to 25 hexes over a map with a fifth of its hexes
// blocked, in the bitset and on the object lists (one wall object per hex).
struct TypicalMap {
    ObjectWorld world;
    std::vector<Query> queries;
    TypicalMap() {
        // The fixed seed gives each map built in a run the same walls and queries, so the
        // benchmarks over it can be compared.
        std::mt19937 random(77);
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> coord(30, 170);
        std::uniform_int_distribution<int> reach(3, 25);
        std::uniform_int_distribution<int> direction(0, 5);
        std::bitset<kTileGridSize> walls;
        for (int r = 20; r <= 180; ++r)
            for (int c = 20; c <= 180; ++c)
                if (percent(random) < 20) walls.set(static_cast<size_t>(hex(r, c)));
        while (queries.size() < 10000) {
            int from = hex(coord(random), coord(random));
            int to = from;
            int n = reach(random);
            for (int i = 0; i < n; ++i) to = tile_step(to, direction(random), 1);
            // The random walk may double back, so pairs under 3 hexes apart are dropped and drawn
            // anew, as are starts on a wall. A goal on a wall is kept.
            if (walls.test(static_cast<size_t>(from)) || tile_hex_distance(from, to) < 3) continue;
            queries.push_back({from, to});
        }
        map_walls = walls;
        // Repeats the bitset's walls on the object lists, so that both blockers describe the same
        // obstacles: about 5,200, a fifth of 161 by 161 hexes.
        for (int t = 0; t < kTileGridSize; ++t) {
            if (!walls.test(static_cast<size_t>(t))) continue;
            Object* obj = nullptr;
            if (obj_create(&obj, art_fid_make(kArtWalls, 1, 0, 0, 0), -1) != 0) continue;
            obj_move_to_tile(obj, t, 0, nullptr);
        }
        // Items and scenery that do not block, so the lists are not all walls.
        for (int i = 0; i < 3000; ++i) {
            Object* obj = nullptr;
            if (obj_create(&obj, art_fid_make(kArtItems, 0, 0, 0, 0), -1) != 0) continue;
            obj_move_to_tile(obj, hex(coord(random), coord(random)), 0, nullptr);
        }
    }
    std::bitset<kTileGridSize> map_walls;
};

void typical_queries(benchmark::State& state, bool baseline, bool lists) {
    const TypicalMap map;
    g_walls = map.map_walls;
    PathBlockProc block = lists ? obj_blocker_at_tile : wall_at;
    unsigned char directions[kPathMaxDirections];
    for (auto _ : state) {
        long total = 0;
        for (const Query& q : map.queries) {
            total += baseline ? bfs_path(&mover(), q.from, q.to, directions, block)
                              : anim_make_path_func(&mover(), q.from, q.to, directions, 0, block);
        }
        benchmark::DoNotOptimize(total);
    }
    // One item is one query, so the reported rate is paths per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(map.queries.size()));
    g_walls.reset();
}

// The first flag picks the search, the second the blocker; comparing runs that differ in one flag
// isolates that part's cost.
void BM_PathTypical(benchmark::State& state) { typical_queries(state, false, false); }
void BM_PathTypicalBfs(benchmark::State& state) { typical_queries(state, true, false); }
void BM_PathTypicalLists(benchmark::State& state) { typical_queries(state, false, true); }
void BM_PathTypicalListsBfs(benchmark::State& state) { typical_queries(state, true, true); }
BENCHMARK(BM_PathTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathTypicalBfs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathTypicalLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathTypicalListsBfs)->Unit(benchmark::kMillisecond);

}  // namespace
