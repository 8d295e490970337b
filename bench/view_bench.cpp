// The map view's hot paths: a whole frame of the map window (floors, objects,
// roofs) against blitting the same frames at the same places with no light,
// order or see-through, and light spreading against adding the same levels
// to the same hexes with no shadow rules.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/draw.h"
#include "support/view_world.h"
#include "world/art.h"
#include "world/light.h"
#include "world/object.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "world/tile.h"
#include "world/tile_draw.h"
#include "writers/proto_writer.h"

namespace {

// Row 100, column 100 of a grid 200 tiles wide.
constexpr int kCentre = 100 * 200 + 100;
const Rect kWhole{0, 0, ViewWorld::kWidth - 1, ViewWorld::kHeight - 1};

// One blit of the baseline. The pixels belong to locked art and last only as long as Scene holds
// the lock; x and y may lie outside the window.
struct Placed {
    const uint8_t* pixels;
    int w, h, x, y;
};

// Builds a crowded, lit map from a fixed seed and records the frames that the baseline blits. When
// the world fails to load, the constructor returns early and ok() stays false, so callers must
// check it before drawing.
class Scene {
  public:
    Scene() : world_(files()) {
        if (!world_.ok()) return;
        light_reset();
        // A quarter of the 0x10000 the lamps carry, which leaves room for their light to make the
        // floor uneven.
        light_ambient_set(0x4000, false);
        int32_t* squares = world_.squares(0);
        // The low half of a square holds the floor's art number and the high half the roof's. Roof
        // number 1 stands for no roof, and collect skips it.
        for (int i = 0; i < 10000; ++i) squares[i] = ViewWorld::kFloorIndex | (1 << 16);
        // A roof over the player's building.
        for (int r = 48; r < 53; ++r) {
            for (int c = 48; c < 53; ++c) squares[r * 100 + c] = ViewWorld::kFloorIndex | (ViewWorld::kRoofIndex << 16);
        }
        // A fixed seed, so that the benchmarks compare the same scene although each one builds its
        // own.
        unsigned seed = 99;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
        };
        auto place = [&](int type, int index, Pid pid, int tile) {
            Object* obj = nullptr;
            obj_create(&obj, art_fid_make(type, index, 0, 0, 0), pid);
            // Objects are placed with their lighting flag off. The lamps get it back below, once
            // radius and intensity are set, and then spread their light through an explicit call.
            obj->flags &= ~OBJECT_LIGHTING;
            ViewWorld::put(obj, tile, 0);
            return obj;
        };
        // Visible hexes lie within about 24 rows and columns of the centre.
        auto near_tile = [&] { return (100 - 22 + next(44)) * 200 + 100 - 22 + next(44); };
        for (int i = 0; i < 300; ++i) place(kArtWalls, 1, kSampleWallPid + next(4), near_tile());
        for (int i = 0; i < 300; ++i) place(kArtScenery, 1 + next(2), -1, near_tile());
        for (int i = 0; i < 30; ++i) {
            Object* c = place(kArtCritters, 0, -1, near_tile());
            c->rotation = next(6);
        }
        for (int i = 0; i < 8; ++i) {
            Object* lamp = place(kArtScenery, 1, -1, near_tile());
            lamp->flags |= OBJECT_LIGHTING | OBJECT_LIGHT_THRU;
            lamp->light_radius = 4 + next(5);
            lamp->light_intensity = 0x10000;
            // Passing false adds the lamp's light to the map; the light benchmarks below pass true
            // to take it away again.
            obj_adjust_light(lamp, false, nullptr);
        }
        obj_dude->flags &= ~OBJECT_HIDDEN;
        ViewWorld::put(obj_dude, kCentre, 0);
        ViewWorld::put(obj_dude_mask, kCentre, 0);
        // Has to come before collect, which records screen places that depend on the centre.
        tile_set_center(kCentre, kTileCenterIgnoreLimits);
        collect();
        ok_ = true;
    }
    // The body of a destructor runs before the members are destroyed, so world_ still exists while
    // the art is unlocked.
    ~Scene() {
        for (CacheEntry* h : handles_) art_unlock_handle(h);
    }
    bool ok() const { return ok_; }
    const std::vector<Placed>& placed() const { return placed_; }
    uint8_t* buffer() { return world_.buffer(); }

  private:
    // Static because it supplies the argument for world_, the first member to be built. An entry's
    // place in the list is its art number, counted from 0: scen.frm is 1 and b.frm is 2, the two
    // numbers the scenery above picks from.
    static ArtFiles files() {
        const std::string list = "reserved.frm\r\nscen.frm\r\nb.frm\r\n";
        return {{"art\\scenery\\scenery.lst", std::vector<unsigned char>(list.begin(), list.end())},
                {"art\\scenery\\b.frm", ViewWorld::solid_frame(30, 50, 0x50)}};
    }
    // Every frame a full redraw draws, at its place (the baseline's work).
    void collect() {
        // Locks the art and notes one blit. The handle is kept until the destructor because the
        // stored pixel pointer needs the lock; art that cannot be locked is left out.
        auto add = [&](Fid fid, int frame, int direction, int x, int y) {
            CacheEntry* handle = nullptr;
            ArtFile* art = art_lock_fid(fid, &handle);
            if (art == nullptr) return;
            handles_.push_back(handle);
            int w = 0, h = 0;
            art_get_frame_size(art, frame, direction, &w, &h);
            placed_.push_back({art_get_frame_pixels(art, frame, direction), w, h, x, y});
        };
        int32_t* squares = world_.squares(0);
        for (int s = 0; s < 10000; ++s) {
            int x = 0, y = 0;
            tile_square_to_screen(s, &x, &y);
            // Floors sit 96 pixels below the point that tile_square_to_screen gives, while roofs
            // use that point as it is. A square at y = -100 therefore has its floor in reach, at
            // -4, but its roof is skipped. The test is loose at the edges, and the blit loop clips
            // the rest.
            if (x < -80 || x > 640 || y + 96 < -36 || y + 96 > 380) continue;
            add(art_fid_make(kArtTiles, squares[s] & 0xFFF, 0, 0, 0), 0, 0, x, y + 96);
        }
        for (Object* obj = obj_iter_elev_first(0); obj != nullptr; obj = obj_iter_elev_next()) {
            if (obj->flags & OBJECT_HIDDEN) continue;
            Rect r{};
            obj_screen_rect(obj, &r);
            // The corners are inclusive, so an object is skipped only when its whole rectangle
            // lies outside the 640 by 380 window.
            if (r.x1 < 0 || r.x0 > 639 || r.y1 < 0 || r.y0 > 379) continue;
            add(obj->fid, obj->frame, obj->rotation, r.x0, r.y0);
        }
        for (int s = 0; s < 10000; ++s) {
            if (((squares[s] >> 16) & 0xFFF) == 1) continue;
            int x = 0, y = 0;
            tile_square_to_screen(s, &x, &y);
            if (x < -80 || x > 640 || y < -36 || y > 380) continue;
            add(art_fid_make(kArtTiles, (squares[s] >> 16) & 0xFFF, 0, 0, 0), 0, 0, x, y);
        }
    }

    ViewWorld world_;
    std::vector<Placed> placed_;
    std::vector<CacheEntry*> handles_;
    bool ok_ = false;
};


void BM_MapFrame(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no scene");
    // Nothing changes between passes, so floor cells lit in an earlier pass can be used again.
    // BM_MapFrameFirst drops them each time to show the full cost.
    for (auto _ : state) tile_refresh_game(&kWhole, 0);
}
BENCHMARK(BM_MapFrame)->Unit(benchmark::kMicrosecond);

// The first frame after the light, the colour tables or the art changed:
// every floor cell under uneven light is lit anew.
void BM_MapFrameFirst(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no scene");
    for (auto _ : state) {
        tile_drop_lit_floors();
        tile_refresh_game(&kWhole, 0);
    }
}
BENCHMARK(BM_MapFrameFirst)->Unit(benchmark::kMicrosecond);

void BM_MapFrameFloors(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no scene");
    // This and the next two benchmarks time the stages of a frame one by one, to show which of
    // them a change in BM_MapFrame comes from.
    for (auto _ : state) tile_draw_floors(&kWhole, 0);
}
BENCHMARK(BM_MapFrameFloors)->Unit(benchmark::kMicrosecond);

void BM_MapFrameObjects(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no scene");
    for (auto _ : state) obj_render_pre_roof(&kWhole, 0);
}
BENCHMARK(BM_MapFrameObjects)->Unit(benchmark::kMicrosecond);

void BM_MapFrameRoofs(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no scene");
    for (auto _ : state) tile_draw_roofs(&kWhole, 0);
}
BENCHMARK(BM_MapFrameRoofs)->Unit(benchmark::kMicrosecond);

// Baseline: the same frames at the same places with the plain transparent blit.
void BM_MapFramePlainBlits(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no scene");
    uint8_t* buffer = scene.buffer();
    for (auto _ : state) {
        for (const Placed& p : scene.placed()) {
            // Clips to the window with inclusive corners. A frame 80 wide at x = -10 gives x0 = 0
            // and x1 = 69, so 70 columns are copied from 10 pixels into each source row. The
            // source pitch stays p.w.
            const int x0 = std::max(p.x, 0), y0 = std::max(p.y, 0);
            const int x1 = std::min(p.x + p.w - 1, 639), y1 = std::min(p.y + p.h - 1, 379);
            // Needed because collect lets borderline frames through: a floor at x = 640 passes its
            // test but has x0 = 640 and x1 = 639 here.
            if (x1 < x0 || y1 < y0) continue;
            draw_blit_trans(p.pixels + (y0 - p.y) * p.w + (x0 - p.x), x1 - x0 + 1, y1 - y0 + 1, p.w,
                            buffer + y0 * 640 + x0, 640);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MapFramePlainBlits)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------------ light

Object* bench_lamp(int tile) {
    Object* lamp = nullptr;
    obj_create(&lamp, art_fid_make(kArtScenery, 1, 0, 0, 0), -1);
    lamp->flags &= ~OBJECT_LIGHTING;
    ViewWorld::put(lamp, tile, 0);
    lamp->flags |= OBJECT_LIGHTING | OBJECT_LIGHT_THRU;
    lamp->light_radius = 8;
    lamp->light_intensity = 0x10000;
    return lamp;
}

// One iteration does 10,000 pairs of adding and removing, so a reported millisecond means 100
// nanoseconds a pair.
constexpr int kPairs = 10000;

void BM_LightSpreadOpen(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no scene");
    Object* lamp = bench_lamp(150 * 200 + 150);  // an empty part of the map
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            // The light is added and then removed with nothing about the lamp changed in between,
            // so the levels do not build up from pass to pass.
            obj_adjust_light(lamp, false, nullptr);
            obj_adjust_light(lamp, true, nullptr);
        }
    }
    obj_destroy(lamp, nullptr);
}
BENCHMARK(BM_LightSpreadOpen)->Unit(benchmark::kMillisecond);

void BM_LightSpreadAmongWalls(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no scene");
    // Three tiles along the row from the centre, in the middle of the randomly placed walls and
    // scenery, so blocked light comes into play.
    Object* lamp = bench_lamp(kCentre + 3);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            obj_adjust_light(lamp, false, nullptr);
            obj_adjust_light(lamp, true, nullptr);
        }
    }
    obj_destroy(lamp, nullptr);
}
BENCHMARK(BM_LightSpreadAmongWalls)->Unit(benchmark::kMillisecond);

// Baseline: the same levels added to and taken from the same 217 hexes.
void BM_LightPlainAdd(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no scene");
    const int origin = 150 * 200 + 150;
    std::vector<std::pair<int, int32_t>> hexes;
    // Divides the fall-off over radius 8 plus one: (65,536 - 655) / 9 = 7,209. The level is 65,536
    // at the origin and 65,536 - 8 * 7,209 = 7,864 at distance 8.
    const int32_t step = (0x10000 - 655) / 9;
    // The hexes are found before the timing starts, so the loop below pays for the additions and
    // subtractions alone.
    for (int t = 0; t < kTileGridSize; ++t) {
        const int distance = tile_hex_distance(origin, t);
        if (distance <= 8) hexes.emplace_back(t, 0x10000 - distance * step);
    }
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            for (const auto& [t, level] : hexes) light_add_tile(0, t, level);
            for (const auto& [t, level] : hexes) light_subtract_tile(0, t, level);
        }
    }
    // Reports how many hexes were gathered. A full disc of radius 8 has 1 + 3 * 8 * 9 = 217, so
    // another number means the baseline covers a different area.
    state.counters["hexes"] = static_cast<double>(hexes.size());
}
BENCHMARK(BM_LightPlainAdd)->Unit(benchmark::kMillisecond);

}  // namespace
