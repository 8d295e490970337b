#include "world/tile_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/video/color.h"
#include "support/view_world.h"
#include "writers/art_sample.h"
#include "writers/color_pal_writer.h"
#include "world/art.h"
#include "world/light.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "world/tile.h"

namespace {

constexpr int kSize = ViewWorld::kWidth * ViewWorld::kHeight;
const Rect kWhole{0, 0, ViewWorld::kWidth - 1, ViewWorld::kHeight - 1};

int32_t square(int floor, int roof, int32_t flags = 0) {
    return floor | (roof << 16) | flags;
}

// One floor cell in the middle of the map: (x, y) is where its frame is
// drawn, anchor the hex its light samples are taken around (-1: none).
struct FloorCell {
    int x = 0;
    int y = 0;
    int anchor = -1;
};
FloorCell lay_floor_cell(ViewWorld& world) {
    const int sq = 50 * 100 + 50;
    world.squares(0)[sq] = square(ViewWorld::kFloorIndex, 1);
    FloorCell cell;
    tile_square_to_screen(sq, &cell.x, &cell.y);
    cell.y += 96;
    cell.anchor = tile_from_screen(cell.x, cell.y + 13, 0);
    return cell;
}

class TileDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        light_reset();
        light_ambient_set(0x4000, false);
    }
    std::vector<uint8_t> screen() const {
        return std::vector<uint8_t>(world_buffer(), world_buffer() + kSize);
    }
    const uint8_t* world_buffer() const { return const_cast<ViewWorld&>(world_).buffer(); }
    // Sets the light of a hex to exactly level (on elevation 0).
    static void set_level(int hex, int32_t level) {
        light_add_tile(0, hex, level - light_get_tile_raw(0, hex));
    }

    // Floors fully opaque, so every pixel of a cell shows its light.
    ViewWorld world_{ArtFiles{{"art\\tiles\\floor.frm", ViewWorld::solid_frame(80, 36, ViewWorld::kProbe)},
                              {"art\\tiles\\roof.frm", ViewWorld::solid_frame(80, 36, ViewWorld::kProbe)}}};
};

TEST_F(TileDraw, UniformLightDrawsLikeTheLitBlock) {
    const auto [x, y, anchor] = lay_floor_cell(world_);
    ViewWorld::blits().clear();
    tile_refresh_game(&kWhole, 0);
    ASSERT_EQ(ViewWorld::blits().size(), 1u);
    ASSERT_GE(x, 0);
    // The same frame through the lit block blitter.
    std::vector<uint8_t> expected(kSize, 0);
    CacheEntry* handle = nullptr;
    int w = 0, h = 0;
    uint8_t* pixels = art_lock_first_frame(art_fid_make(kArtTiles, ViewWorld::kFloorIndex, 0, 0, 0), &handle, &w, &h);
    ASSERT_NE(pixels, nullptr);
    obj_blit_lit_block(pixels, w, h, w, expected.data(), x, y, ViewWorld::kWidth, 0x4000);
    art_unlock_handle(handle);
    EXPECT_EQ(screen(), expected);
    EXPECT_EQ(world_.pixel(x + 40, y + 18), 0x4000 >> 9);
}

// The ten light samples of a floor cell and the levels that land on some of
// its pixels (pixel (x, y) reads buffer entry (y + 2) * 80 + x).
TEST_F(TileDraw, FloorLightIsInterpolatedBetweenTheHexes) {
    const auto [x, y, anchor] = lay_floor_cell(world_);
    ASSERT_NE(anchor, -1);
    const bool odd = anchor % 200 & 1;
    const int even_offsets[10] = {-1, -2, 0, 199, 198, 200, 399, 398, 400, 599};
    const int odd_offsets[10] = {-201, -2, 0, -1, 198, 200, 199, 398, 400, 399};
    const int32_t levels[10] = {0x8000, 0x8000, 0x8000, 0xC000, 0x8000,
                                0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
    for (int k = 0; k < 10; ++k) set_level(anchor + (odd ? odd_offsets[k] : even_offsets[k]), levels[k]);
    tile_refresh_game(&kWhole, 0);
    struct Probe {
        int fx, fy;     // frame pixel
        int32_t level;  // its light
    };
    const Probe probes[] = {
        // Row 12 of the buffer: the downward triangle (2, 5, 3) rewrites it:
        // vertex 2 plus 16 steps of (0xC000 - 0x8000) / 32.
        {16, 10, 0x8000 + 16 * 512},
        {2, 10, 0x8000 + 2 * 512},
        // Row 24, x 40: the downward triangle (5, 8, 6) from vertex 5.
        {40, 22, 0x8000},
        // Row 14, x 32: the upward triangle (5, 6, 3) below vertex 3, two
        // rows down: 0xC000 + 2 * ((0x8000 - 0xC000) / 13).
        {32, 12, 0xC000 + 2 * ((0x8000 - 0xC000) / 13)},
        // Far from vertex 3 every sample is 0x8000.
        {72, 30, 0x8000},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(world_.pixel(x + p.fx, y + p.fy), p.level >> 9) << p.fx << "," << p.fy;
    }
}

TEST(TileDrawFrames, LargerThanACellReadTheNearestLightEntry) {
    // A 100 x 50 floor: the pixels beyond 80 x 36 take the level at the edge.
    std::vector<unsigned char> big(100 * 50, ViewWorld::kProbe);
    ViewWorld world({{"art\\tiles\\floor.frm", ViewWorld::frame_file(100, 50, big)}});
    ASSERT_TRUE(world.ok());
    light_ambient_set(0x4000, false);
    const auto [x, y, anchor] = lay_floor_cell(world);
    ASSERT_NE(anchor, -1);
    light_add_tile(0, anchor + 400, 0xA000);
    light_add_tile(0, anchor + 599, 0x3000);
    tile_refresh_game(&kWhole, 0);
    EXPECT_EQ(world.pixel(x + 95, y + 45), world.pixel(x + 79, y + 35));
    EXPECT_EQ(world.pixel(x + 60, y + 49), world.pixel(x + 60, y + 35));
}

TEST(TileDrawFrames, PixelsOutsideTheTrianglesTakeTheNearestCoveredLevel) {
    // A solid cell in the probe colour (its pixels show their level) under
    // uneven light: each pixel whose light entry no triangle covers shows the
    // level of the nearest covered entry (light rows are frame rows + 2).
    std::vector<unsigned char> solid(80 * 36, ViewWorld::kProbe);
    ViewWorld world({{"art\\tiles\\floor.frm", ViewWorld::frame_file(80, 36, solid)}});
    ASSERT_TRUE(world.ok());
    light_ambient_set(0x2000, false);
    const auto [x, y, anchor] = lay_floor_cell(world);
    ASSERT_NE(anchor, -1);
    const int odd = anchor % 200 & 1;
    const int lit[][2] = {{-1, -201}, {-2, -2}, {0, 0}, {198, 198}, {399, 199}, {599, 399}};
    int32_t level = 0x4000;
    for (const auto& offsets : lit) light_add_tile(0, anchor + offsets[odd], level += 0x1800);
    tile_refresh_game(&kWhole, 0);
    struct Pair {
        int fx, fy;  // a pixel over an uncovered entry
        int nx, ny;  // the pixel over its nearest covered entry
    };
    const Pair pairs[] = {{0, 0, 4, 7},     {79, 0, 70, 15},  {0, 35, 10, 19}, {40, 35, 40, 34},
                          {79, 35, 74, 27}, {79, 18, 76, 20}, {0, 28, 9, 18}};
    for (const Pair& p : pairs) {
        EXPECT_EQ(world.pixel(x + p.fx, y + p.fy), world.pixel(x + p.nx, y + p.ny)) << p.fx << "," << p.fy;
    }
    EXPECT_NE(world.pixel(x + 79, y + 0), world.pixel(x + 0, y + 35)) << "the light is uneven";
}

// Floors under uneven light drawn with the vector lookups (where the
// processor has them) and through the light buffer give the same pixels:
// frames of every colour with transparent runs of many lengths, a frame
// larger than a cell, gentle, steep and above-full light, and cells cut by
// the refreshed rectangle on each side.
TEST(TileDrawFrames, VectorLookupsGiveTheBufferedPixels) {
    struct Light {
        int32_t ambient;
        int32_t step;  // added to each successive vertex hex
    };
    const Light lights[] = {{0x2000, 0x180}, {0x1000, 0x2400}, {0x8000, 0x7000}, {0, 0x13000}};
    const Rect rects[] = {{0, 0, 639, 379}, {0, 0, 300, 379}, {300, 0, 639, 379}, {0, 0, 639, 200},
                          {0, 200, 639, 379}, {310, 190, 310, 190}};
    const int sizes[][2] = {{80, 36}, {100, 50}};
    const bool was = tile_floor_vector_lookups(true);
    for (const auto& size : sizes) {
        const int fw = size[0];
        const int fh = size[1];
        std::vector<unsigned char> pixels(static_cast<size_t>(fw * fh));
        for (int i = 0; i < fw * fh; ++i) {
            // Transparent runs of 1 to 20 pixels between opaque runs.
            const int run = i % 97;
            pixels[static_cast<size_t>(i)] = run < (i / 97) % 21 ? 0 : static_cast<unsigned char>(1 + (i * 37) % 255);
        }
        ViewWorld world({{"art\\tiles\\floor.frm", ViewWorld::frame_file(fw, fh, pixels)}});
        ASSERT_TRUE(world.ok());
        const int sq = 50 * 100 + 50;
        for (int s : {sq, sq + 1, sq + 100}) world.squares(0)[s] = square(ViewWorld::kFloorIndex, 1);
        int x = 0, y = 0;
        tile_square_to_screen(sq, &x, &y);
        const int anchor = tile_from_screen(x, y + 109, 0);
        ASSERT_NE(anchor, -1);
        for (const Light& light : lights) {
            light_reset();
            light_ambient_set(light.ambient, false);
            int32_t level = light.ambient;
            for (int d : {-201, -2, -1, 0, 199, 198, 200, 399, 398, 400, 599, 600, 401}) {
                light_add_tile(0, anchor + d, level += light.step);
            }
            for (const Rect& rect : rects) {
                // Vector lookups, the light buffer (both with nothing kept),
                // then from the cells kept by the draws before.
                std::vector<uint8_t> drawn[3];
                for (int k = 0; k < 3; ++k) {
                    tile_floor_vector_lookups(k != 1);
                    if (k < 2) tile_drop_lit_floors();
                    std::memset(world.buffer(), 0xEE, kSize);
                    tile_draw_floors(&rect, 0);
                    drawn[k].assign(world.buffer(), world.buffer() + kSize);
                }
                for (int k = 1; k < 3; ++k) {
                    EXPECT_EQ(drawn[0], drawn[k]) << fw << "x" << fh << " light " << light.step << " rect " << rect.x0
                                                  << "," << rect.y0 << "," << rect.x1 << "," << rect.y1 << " way " << k;
                }
                EXPECT_NE(drawn[0], std::vector<uint8_t>(kSize, 0xEE));
            }
        }
        light_reset();
    }
    tile_floor_vector_lookups(was);
}

// Floor cells kept lit across refreshes are lit again when the light, the
// intensity table or the frame's pixels change: each change is followed by a
// refresh that must equal one with nothing kept, and must show the change.
TEST_F(TileDraw, KeptFloorCellsFollowLightTablesAndArt) {
    const auto [x, y, anchor] = lay_floor_cell(world_);
    ASSERT_NE(anchor, -1);
    set_level(anchor + 200, 0x9000);
    CacheEntry* handle = nullptr;
    int w = 0, h = 0;
    uint8_t* pixels = art_lock_first_frame(art_fid_make(kArtTiles, ViewWorld::kFloorIndex, 0, 0, 0), &handle, &w, &h);
    ASSERT_NE(pixels, nullptr);
    const std::vector<uint8_t> tables_before = [] {
        std::vector<uint8_t> t(color_intensity_table(), color_intensity_table() + kColorMixSize);
        return t;
    }();
    auto load_intensity = [](const std::vector<uint8_t>& intensity) {
        const std::vector<uint8_t> palette(color_loaded_palette(), color_loaded_palette() + kColorPaletteSize);
        const std::vector<uint8_t> additive(color_additive_table(), color_additive_table() + kColorMixSize);
        const std::vector<uint8_t> multiplicative(color_multiplicative_table(),
                                                  color_multiplicative_table() + kColorMixSize);
        const std::vector<uint8_t> file = color_pal_file_with_tables(palette, intensity, additive, multiplicative);
        ASSERT_TRUE(color_read_table_bytes(file.data(), file.size()));
    };
    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
    };
    const Change changes[] = {
        {"light", [&] { set_level(anchor + 199, 0x6000); }, [&] { set_level(anchor + 199, 0); }},
        {"intensity table",
         [&] {
             std::vector<uint8_t> shifted = tables_before;
             for (int level = 0; level < 255; ++level) shifted[ViewWorld::kProbe * 256 + level] = static_cast<uint8_t>(level + 1);
             load_intensity(shifted);
         },
         [&] { load_intensity(tables_before); }},
        {"art", [&] { pixels[18 * w + 40] = 2; }, [&] { pixels[18 * w + 40] = ViewWorld::kProbe; }},
    };
    for (const Change& change : changes) {
        tile_drop_lit_floors();
        tile_draw_floors(&kWhole, 0);
        tile_draw_floors(&kWhole, 0);  // the cell is kept from here on
        const std::vector<uint8_t> before = screen();
        change.make();
        tile_draw_floors(&kWhole, 0);
        const std::vector<uint8_t> kept = screen();
        tile_drop_lit_floors();
        tile_draw_floors(&kWhole, 0);
        EXPECT_EQ(kept, screen()) << change.what;
        EXPECT_NE(kept, before) << change.what;
        change.undo();
    }
    art_unlock_handle(handle);
    tile_drop_lit_floors();
}

// The sample data set's floor covers the map window without gaps: nothing
// of what was there before a refresh shows between the floor squares.
TEST(TileDrawSample, TheSampleFloorLeavesNoGaps) {
    ViewWorld world{ArtFiles{{"art\\tiles\\floor.frm", art_sample_floor()}}};
    ASSERT_TRUE(world.ok());
    light_reset();
    light_ambient_set(0x10000, false);
    for (int i = 0; i < 10000; ++i) world.squares(0)[i] = square(ViewWorld::kFloorIndex, 1);
    // A pixel is left uncovered when it keeps either of two fills.
    std::vector<bool> kept(kSize, true);
    for (const uint8_t fill : {uint8_t{0xEE}, uint8_t{0x11}}) {
        std::memset(world.buffer(), fill, kSize);
        tile_drop_lit_floors();
        tile_draw_floors(&kWhole, 0);
        for (int i = 0; i < kSize; ++i) kept[i] = kept[i] && world.buffer()[i] == fill;
    }
    tile_drop_lit_floors();
    const int gaps = static_cast<int>(std::count(kept.begin(), kept.end(), true));
    const auto first = std::find(kept.begin(), kept.end(), true) - kept.begin();
    EXPECT_EQ(gaps, 0) << "first at " << first % ViewWorld::kWidth << "," << first / ViewWorld::kWidth;
}

TEST_F(TileDraw, NothingIsDrawnWhileRedrawIsOffOrForAnotherElevation) {
    for (int i = 0; i < 10000; ++i) world_.squares(0)[i] = square(ViewWorld::kFloorIndex, 1);
    std::memset(world_.buffer(), 0xEE, kSize);
    tile_redraw_off();
    tile_redraw_all();
    tile_redraw_rect(&kWhole, 0);
    tile_redraw_on();
    tile_redraw_rect(&kWhole, 1);
    EXPECT_EQ(screen(), std::vector<uint8_t>(kSize, 0xEE));
    tile_redraw_all();
    EXPECT_NE(screen(), std::vector<uint8_t>(kSize, 0xEE));
}

TEST_F(TileDraw, MapperRefreshClearsFirst) {
    std::memset(world_.buffer(), 0xEE, kSize);
    const Rect part{10, 10, 19, 19};
    tile_refresh_mapper(&part, 0);
    EXPECT_EQ(world_.pixel(10, 10), 0);
    EXPECT_EQ(world_.pixel(9, 10), 0xEE);
    ViewWorld::blits().clear();
    tile_refresh_game(&part, 0);
    ASSERT_EQ(ViewWorld::blits().size(), 1u);
    EXPECT_EQ(ViewWorld::blits()[0].x0, 10);
}

// Roof layouts as text, one character per square from column c0 on (column
// numbers grow to the left, but the text is read left to right as columns
// c0, c0 + 1, ...): '.' no roof (index 1), 'R' a roof, '#' a roof with the
// fill barrier (bit 29).
struct RoofCase {
    std::vector<std::string> before;
    int start_column, start_row;  // within the layout
    std::vector<std::string> hidden;  // 'H' where bit 28 is set afterwards
};

TEST_F(TileDraw, RoofFillsHideOneRoofAndShowItAgain) {
    const RoofCase cases[] = {
        {{"RRR.", "RRR.", "...."}, 0, 0, {"HHH.", "HHH.", "...."}},
        {{"RR.RR", "RR.RR"}, 1, 1, {"HH...", "HH..."}},        // two roofs
        {{"RRRR", "R#RR", "RRRR"}, 0, 0, {"HHHH", "H.HH", "HHHH"}},  // barrier square stays
        {{"R.R", "RRR"}, 2, 0, {"H.H", "HHH"}},                // around a gap
    };
    const int c0 = 40, r0 = 40;
    for (const RoofCase& c : cases) {
        int32_t* sq = world_.squares(0);
        for (int i = 0; i < 10000; ++i) sq[i] = ViewWorld::kEmptySquare;
        for (size_t r = 0; r < c.before.size(); ++r) {
            for (size_t k = 0; k < c.before[r].size(); ++k) {
                const char ch = c.before[r][k];
                int32_t& word = sq[(r0 + r) * 100 + c0 + k];
                if (ch == 'R') word = square(1, ViewWorld::kRoofIndex);
                if (ch == '#') word = square(1, ViewWorld::kRoofIndex, kSquareRoofFillBarrier);
            }
        }
        const std::vector<int32_t> original(sq, sq + 10000);
        tile_roof_visibility_fill(c0 + c.start_column, r0 + c.start_row, 0, false);
        for (size_t r = 0; r < c.hidden.size(); ++r) {
            for (size_t k = 0; k < c.hidden[r].size(); ++k) {
                const bool hidden = (sq[(r0 + r) * 100 + c0 + k] & kSquareRoofHidden) != 0;
                EXPECT_EQ(hidden, c.hidden[r][k] == 'H') << c.before[0] << " row " << r << " col " << k;
            }
        }
        tile_roof_visibility_fill(c0 + c.start_column, r0 + c.start_row, 0, true);
        EXPECT_EQ(std::vector<int32_t>(sq, sq + 10000), original);
    }
    tile_roof_hide_fill(-1, 0, 0);  // nothing for a column below 0
    tile_roof_hide_fill(99, 99, 0);
}

// The mask's value at a pixel of its 40 x 60 frame (as the fixture draws it).
int mask_value(int x, int y) {
    const int dx = std::abs(x - 20);
    const int dy = std::abs(y - 30);
    if (dx >= 20 || dy >= 30) return 0;
    return 128 - std::max(dx * 128 / 20, dy * 128 / 30);
}

TEST_F(TileDraw, RoofsHaveASeeThroughHoleAroundThePlayer) {
    const int sq = 50 * 100 + 50;
    light_ambient_set(0x10000, false);
    int rx = 0, ry = 0;
    tile_square_to_screen(sq, &rx, &ry);
    // The mask's frame (bottom at its hex's y + 8) overlapping the roof's box.
    const int hex = tile_from_screen(rx + 40, ry + 59, 0);
    ASSERT_NE(hex, -1);
    ViewWorld::put(obj_dude_mask, hex);
    world_.squares(0)[sq] = square(1, ViewWorld::kRoofIndex);
    std::memset(world_.buffer(), 0, kSize);
    tile_refresh_game(&kWhole, 0);
    const int mx = obj_dude_mask->sx;
    const int my = obj_dude_mask->sy;
    const uint8_t* intensity = color_intensity_table();
    const uint8_t* additive = color_additive_table();
    const uint8_t s = intensity[ViewWorld::kProbe * 256 + 128];
    int checked = 0;
    for (int y = std::max(my, ry); y <= std::min(my + 59, ry + 35); ++y) {
        for (int x = std::max(mx, rx); x <= std::min(mx + 39, rx + 79); ++x) {
            const int m = mask_value(x - mx, y - my);
            const uint8_t expected =
                m == 0 ? s : additive[intensity[s * 256 + m] * 256 + intensity[0 * 256 + 128 - m]];
            ASSERT_EQ(world_.pixel(x, y), expected) << x - mx << "," << y - my;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
    EXPECT_EQ(world_.pixel(rx + 2, ry + 2), s) << "outside the mask box: plain";
    EXPECT_TRUE(tile_roof_pixel_at(rx + 40, ry + 18, 0));
    world_.squares(0)[sq] |= kSquareRoofHidden;
    EXPECT_FALSE(tile_roof_pixel_at(rx + 40, ry + 18, 0));
    world_.squares(0)[sq] = square(1, 1);
    EXPECT_FALSE(tile_roof_pixel_at(rx + 40, ry + 18, 0));
}

TEST(TileDrawRoofs, RoofPixelsFollowTheFrame) {
    ViewWorld world;
    ASSERT_TRUE(world.ok());
    const int sq = 50 * 100 + 50;
    world.squares(0)[sq] = square(1, ViewWorld::kRoofIndex);
    int rx = 0, ry = 0;
    tile_square_to_screen(sq, &rx, &ry);
    EXPECT_TRUE(tile_roof_pixel_at(rx + 40, ry + 18, 0));
    EXPECT_FALSE(tile_roof_pixel_at(rx + 1, ry + 1, 0)) << "a transparent corner";
}

TEST(TileDrawRoofs, NoRoofWithoutTheMaskArt) {
    ViewWorld world(ArtFiles{{"art\\intrface\\mask.frm", std::vector<unsigned char>{}}});
    ASSERT_TRUE(world.ok());
    const int sq = 50 * 100 + 50;
    world.squares(0)[sq] = square(1, ViewWorld::kRoofIndex);
    std::memset(world.buffer(), 0, kSize);
    tile_refresh_game(&kWhole, 0);
    EXPECT_EQ(std::vector<uint8_t>(world.buffer(), world.buffer() + kSize), std::vector<uint8_t>(kSize, 0));
}

// ------------------------------------------------------------ scrolling

// Floor art as a real floor: a rhombus whose corners are transparent, so
// that the squares beyond the window's edges leave nothing in it.
class Scroll : public ::testing::Test {
  protected:
    std::vector<uint8_t> screen() const {
        const uint8_t* b = const_cast<ViewWorld&>(world_).buffer();
        return std::vector<uint8_t>(b, b + kSize);
    }
    static void set_level(int hex, int32_t level) {
        light_add_tile(0, hex, level - light_get_tile_raw(0, hex));
    }
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        light_reset();
        light_ambient_set(0x4000, false);
        host_clock_set_manual(true);
        host_clock_set(100000);
        // Floors everywhere, some lit, and objects, so every pixel counts.
        for (int i = 0; i < 10000; ++i) world_.squares(0)[i] = square(ViewWorld::kFloorIndex, 1);
        for (int t = 18000; t < 22000; t += 37) set_level(t, 0x4000 + (t % 97) * 300);
        for (int t = 19000; t < 21000; t += 53) {
            Object* obj = nullptr;
            obj_create(&obj, art_fid_make(kArtScenery, 1, 0, 0, 0), -1);
            ViewWorld::put(obj, t, 0);
        }
        tile_set_center(20100, kTileCenterIgnoreLimits);
        tile_refresh_game(&kWhole, 0);
    }
    void TearDown() override { host_clock_set_manual(false); }

    ViewWorld world_;
};

TEST_F(Scroll, EveryDirectionMatchesAFreshRedraw) {
    const int steps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (const auto& step : steps) {
        host_clock_advance(40);
        const int before = tile_center_tile;
        ASSERT_EQ(map_scroll_view(step[0], step[1]), 0) << step[0] << "," << step[1];
        EXPECT_NE(tile_center_tile, before);
        const std::vector<uint8_t> scrolled = screen();
        tile_refresh_game(&kWhole, 0);
        EXPECT_EQ(scrolled, screen()) << step[0] << "," << step[1];
    }
}

TEST_F(Scroll, StepsComeAtMostEvery33Ms) {
    host_clock_advance(40);
    ASSERT_EQ(map_scroll_view(1, 0), 0);
    const int centre = tile_center_tile;
    host_clock_advance(32);
    EXPECT_EQ(map_scroll_view(1, 0), -2);
    EXPECT_EQ(tile_center_tile, centre);
    host_clock_advance(1);
    EXPECT_EQ(map_scroll_view(0, 0), -1);
    host_clock_advance(40);
    // A refused centre leaves the view and the pixels as they were.
    // Scroll down to the view's limit: the refused step leaves the view
    // and the pixels as they were.
    bool refused = false;
    for (int i = 0; i < 400 && !refused; ++i) {
        host_clock_advance(40);
        const std::vector<uint8_t> before = screen();
        const int centre_before = tile_center_tile;
        const int result = map_scroll_view(0, 1);
        ASSERT_NE(result, -2);
        if (result == -1) {
            refused = true;
            EXPECT_EQ(tile_center_tile, centre_before);
            EXPECT_EQ(screen(), before);
        }
    }
    EXPECT_TRUE(refused);
}

}  // namespace
