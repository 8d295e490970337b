// The world map's hot paths. Drawing the view (tiles, areas, fog over half of
// the subtiles, markers and the panel) with wmInterfaceRefresh against the
// plain copy of the view's 443 rows of 450 bytes; and 10^6 travel steps over
// the sample world, one call at a time and in a car frame's batches, against a
// bare line walk of the same length.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/files/config.h"
#include "platform/files/db.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_screen.h"
#include "screens/worldmap_travel.h"
#include "support/window_session.h"
#include "world/art.h"
#include "world/gconfig.h"

namespace {

struct World {
    std::unique_ptr<WindowSession> session;
    bool ok = false;
    World() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        session = std::make_unique<WindowSession>();
        if (!session->ok() || !config_init(&game_config)) return;
        config_set_string(&game_config, "system", "language", "english");
        if (db_init("critter.dat", nullptr, nullptr, 1) != 0 || art_init() != 0) return;
        ok = wmWorldMap_init() == 0;
    }
    ~World() {
        wmInterfaceExit();
        wmWorldMap_exit();
        art_exit();
        config_exit(&game_config);
    }
};

void BM_WorldMapRefresh(benchmark::State& state) {
    World world;
    if (!world.ok) {
        state.SkipWithError("the world map did not start");
        return;
    }
    // Every other subtile of the view revealed.
    for (int y = 0; y < 600; y += 50) {
        for (int x = (y / 50) % 2 * 50; x < 700; x += 100) {
            WmSubTile* subtile = wmSubTileAt(x, y, nullptr, nullptr, nullptr);
            if (subtile != nullptr) subtile->state = (x / 100) % 2 == 0 ? 2 : 1;
        }
    }
    if (wmInterfaceInit() != 0) {
        state.SkipWithError("the screen did not open");
        return;
    }
    for (auto _ : state) {
        const int result = wmInterfaceRefresh();
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WorldMapRefresh);

void BM_ViewRowCopies(benchmark::State& state) {
    std::vector<uint8_t> source(700 * 600, 7);
    std::vector<uint8_t> window(640 * 480);
    for (auto _ : state) {
        for (int row = 0; row < 443; ++row) {
            std::memcpy(window.data() + (21 + row) * 640 + 22, source.data() + row * 700, 450);
        }
        uint8_t* const out = window.data();
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewRowCopies);

// The two step loops are aligned so that where the linker puts them does not
// change their speed (the bare walk ran at 0.6 or 1.1 ms by its address alone).
[[gnu::aligned(64)]] void BM_WorldMapTravelSteps(benchmark::State& state) {
    World world;
    if (!world.ok) {
        state.SkipWithError("the world map did not start");
        return;
    }
    for (auto _ : state) {
        WmWorldState* travel = wmState();
        travel->x = 10;
        travel->y = 10;
        int64_t steps = 0;
        while (steps < 1000000) {
            // Across tile 1 (no walk mask) and back, diagonally.
            wmStartWalk(travel->x < 500 ? 690 : 360, travel->y < 150 ? 290 : 10);
            while (travel->walking) {
                wmTravelStep();
                ++steps;
            }
        }
        const int64_t done = steps;
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(BM_WorldMapTravelSteps)->Unit(benchmark::kMillisecond);

// The same 10^6 step calls made as a car frame makes them: back to back in
// batches of 9 (the most a frame makes) or 4 (the plain car). On foot a frame
// makes one step call, as above.
[[gnu::aligned(64)]] void BM_WorldMapTravelStepBatches(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    World world;
    if (!world.ok) {
        state.SkipWithError("the world map did not start");
        return;
    }
    for (auto _ : state) {
        WmWorldState* travel = wmState();
        travel->x = 10;
        travel->y = 10;
        int64_t steps = 0;
        while (steps < 1000000) {
            wmStartWalk(travel->x < 500 ? 690 : 360, travel->y < 150 ? 290 : 10);
            while (travel->walking) steps += wmTravelSteps(batch);
        }
        const int64_t done = steps;
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(BM_WorldMapTravelStepBatches)->Arg(9)->Arg(4)->Unit(benchmark::kMillisecond);

[[gnu::aligned(64)]] void BM_BareLineWalk(benchmark::State& state) {
    for (auto _ : state) {
        int x = 10, y = 10;
        int64_t steps = 0;
        while (steps < 1000000) {
            const int tx = x < 500 ? 690 : 360;
            const int ty = y < 150 ? 290 : 10;
            const int dx = std::abs(tx - x), dy = std::abs(ty - y);
            const int sx = tx > x ? 1 : -1, sy = ty > y ? 1 : -1;
            const bool major_y = dx < dy;
            const int major = major_y ? dy : dx, minor = major_y ? dx : dy;
            int error = 2 * minor - major;
            for (int i = 0; i < major; ++i) {
                if (error < 0) {
                    if (major_y) y += sy; else x += sx;
                    error += 2 * minor;
                } else {
                    x += sx;
                    y += sy;
                    error += 2 * (minor - major);
                }
                ++steps;
                const int at = x;
                benchmark::DoNotOptimize(at);
            }
        }
        const int64_t done = steps;
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(BM_BareLineWalk)->Unit(benchmark::kMillisecond);

}  // namespace
