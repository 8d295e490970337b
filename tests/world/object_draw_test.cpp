/*
 * Draws small made-up frames and compares single pixels with values worked out from the colour
 * tables. The first tests call the blitters on plain arrays; the later ones place objects on
 * hexes, redraw through the tile code and read the view's buffer, or ask which object lies under a
 * point. Frames are coloured to make the answer readable: the probe colour comes out as the light
 * level itself, and cycled colours ignore ordinary lighting. A pixel shows a change to an object
 * or to the light only after another refresh.
 */
#include "world/object_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/video/color.h"
#include "support/view_world.h"
#include "world/art.h"
#include "world/light.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"
#include "world/tile_draw.h"
#include "writers/proto_writer.h"

namespace {

// Row 100, column 100 on a grid 200 wide, number 20100. It lies far from the edges, so steps in
// all six directions stay on the grid.
constexpr int kCentre = 100 * 200 + 100;
// The corners of a Rect are both inside it, hence the minus one.
const Rect kWhole{0, 0, ViewWorld::kWidth - 1, ViewWorld::kHeight - 1};

// Turns a list file's text into its bytes, without the zero that ends a string literal.
std::vector<unsigned char> text(const std::string& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

// The scenery list with frames for the tests: 1 the probe block, 2 and 3
// solid blocks in cycled colours, 4 a 10-pixel-high figure, 5 a large block.
ArtFiles scene_files() {
    // The figure starts fully transparent and columns 1 to 4 are filled, which leaves columns 0
    // and 5 clear. The outline and hit tests rely on that empty column at each side.
    std::vector<unsigned char> figure(6 * 10, 0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 1; x < 5; ++x) figure[static_cast<size_t>(y * 6 + x)] = 0x40;
    }
    // An object's art index is the place of its name in the list, counted from 0, so red.frm is 2
    // and big.frm is 5. Inserting a name would shift the indexes the tests use. Colours 230 and
    // 231 are in the cycled range, so opaque drawing leaves them unchanged at any light.
    return {
        {"art\\scenery\\scenery.lst",
         text("reserved.frm\r\nscen.frm\r\nred.frm\r\nblue.frm\r\nfigure.frm\r\nbig.frm\r\n")},
        {"art\\scenery\\red.frm", ViewWorld::solid_frame(20, 20, 230)},
        {"art\\scenery\\blue.frm", ViewWorld::solid_frame(20, 20, 231)},
        {"art\\scenery\\figure.frm", ViewWorld::frame_file(6, 10, figure)},
        {"art\\scenery\\big.frm", ViewWorld::solid_frame(200, 150, ViewWorld::kProbe)},
        {"art\\walls\\wall.frm", ViewWorld::solid_frame(200, 150, ViewWorld::kProbe)},
    };
}

class ObjectDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        // Light is global and would otherwise carry over from the test before.
        light_reset();
    }
    // Makes an object on elevation 0 with just the flags asked for. Lighting, flatness and
    // translucency that came with its creation are cleared first, so they cannot colour a result.
    Object* place(int art_type, int index, Pid pid, int tile, int32_t flags = 0) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, art_fid_make(art_type, index, 0, 0, 0), pid), 0);
        obj->flags &= ~(OBJECT_LIGHTING | OBJECT_FLAT | OBJECT_TRANS_MASK);
        obj->flags |= flags & ~OBJECT_FLAT;
        // The flip turns the flag over, so it must start out clear; had it been set with the
        // others, this would switch it off. It comes before the object is put on its hex, so that
        // it is sorted there as flat.
        if (flags & OBJECT_FLAT) obj_flip_flat(obj, nullptr);
        ViewWorld::put(obj, tile, 0);
        return obj;
    }
    void refresh(const Rect& r = kWhole) { tile_refresh_game(&r, 0); }
    // The centre of a hex's box on screen.
    static std::pair<int, int> centre_of(int tile) {
        // The hex's box is 32 by 16 pixels and tile_to_screen gives its corner, so half of each
        // side leads to the middle.
        int x = 0, y = 0;
        tile_to_screen(tile, &x, &y, 0);
        return {x + 16, y + 8};
    }

    ViewWorld world_{scene_files()};
};

// ------------------------------------------------------------ blitters

TEST_F(ObjectDraw, LitBlockDarkensAllButTheCycledColours) {
    // The colours stand on both sides of each limit: 0 is skipped, 228 is the last one that light
    // changes, 229 and 255 are cycled, and the probe reports the level used.
    const uint8_t source[] = {0, 5, 228, 229, 255, ViewWorld::kProbe};
    const int32_t light = 0x7000;  // level 56
    const uint8_t* intensity = color_intensity_table();
    // One row, and a block of 1024 pixels (the same six colours repeated).
    for (const int rows : {1, 171}) {
        std::vector<uint8_t> block(static_cast<size_t>(6 * rows));
        for (size_t i = 0; i < block.size(); ++i) block[i] = source[i % 6];
        // Filled with 9, so that a pixel the blitter skipped can be told from one it wrote.
        std::vector<uint8_t> out(block.size(), 9);
        obj_blit_lit_block(block.data(), 6, rows, 6, out.data(), 0, 0, 6, light);
        // Checks the first and the last row. With 171 rows the step is 170, giving rows 0 and 170;
        // with one row the step would be 0 and never end, so it becomes 1.
        for (int row = 0; row < rows; row += rows - 1 > 0 ? rows - 1 : 1) {
            const uint8_t* o = out.data() + row * 6;
            EXPECT_EQ(o[0], 9) << "0 is transparent";
            EXPECT_EQ(o[1], intensity[5 * 256 + 56]);
            EXPECT_EQ(o[2], intensity[228 * 256 + 56]);
            EXPECT_EQ(o[3], 229);
            EXPECT_EQ(o[4], 255);
            EXPECT_EQ(o[5], 56);
        }
    }
}

TEST_F(ObjectDraw, FramesDrawnAgainInAPassGiveTheSamePixels) {
    // 150 x 4: runs of transparent and opaque pixels longer and shorter than
    // the blitters' chunks, cycled colours, and every colour.
    constexpr int kW = 150;
    constexpr int kH = 4;
    std::vector<uint8_t> frame(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        const int x = i % kW;
        const int y = i / kW;
        // The holes are a run of 9 at the start of row 0, single pixels every seventh column in
        // row 1, 17 pixels in row 2 and 80 in row 3.
        const bool hole = (y == 0 && x < 9) || (y == 1 && x % 7 == 3) || (y == 2 && x >= 20 && x < 37) ||
                          (y == 3 && x >= 60 && x < 140);
        // The remainder is 0 to 254, so the colour is 1 to 255 and never the transparent 0. Since
        // 37 shares no factor with 255, the sequence passes through all of them: pixel 7 gives 259
        // % 255 + 1 = 5.
        frame[static_cast<size_t>(i)] = hole ? 0 : static_cast<uint8_t>(1 + (i * 37) % 255);
    }
    const uint8_t* intensity = color_intensity_table();
    const Fid fid = art_fid_make(kArtScenery, 1, 0, 0, 0);
    struct Case {
        int32_t light;
        Rect part;  // inside the frame
    };
    // The lights run from black to 0x1FFFF, which is level 255, the highest there is. The parts
    // begin and end away from the frame's edges, and one is just two pixels wide, so that a row
    // need not start or finish on a whole chunk.
    const Case cases[] = {
        {0, {0, 0, kW - 1, kH - 1}},          {0x7000, {0, 0, kW - 1, kH - 1}},
        {kLightFull, {3, 1, 35, 3}},          {0x1FFFF, {0, 0, kW - 1, kH - 1}},
        {0x7000, {17, 0, 18, 2}},             {0x3000, {1, 0, 130, 3}},
    };
    for (const Case& c : cases) {
        const int level = std::clamp(c.light >> 9, 0, 255);
        const int w = c.part.x1 - c.part.x0 + 1;
        const int h = c.part.y1 - c.part.y0 + 1;
        // The 7 outside the part must survive, which shows a blitter that writes past its
        // rectangle.
        std::vector<uint8_t> want(static_cast<size_t>(kW * kH), 7);
        for (int y = c.part.y0; y <= c.part.y1; ++y) {
            for (int x = c.part.x0; x <= c.part.x1; ++x) {
                const uint8_t p = frame[static_cast<size_t>(y * kW + x)];
                // The rule worked out one pixel at a time: 0 leaves the destination, 229 and above
                // are copied, the rest go through the intensity table.
                if (p != 0) want[static_cast<size_t>(y * kW + x)] = p >= 229 ? p : intensity[p * 256 + level];
            }
        }
        // With the vector lookups (where the processor has them) and
        // without: outside a pass, then a first and a second draw inside one.
        for (const bool vector : {true, false}) {
            // The switch is global and gives back its former setting, which is restored before the
            // results are checked.
            const bool was = obj_blit_vector_lookups(vector);
            // Result 0 is drawn outside a pass, 1 is the first draw inside one and 2 the repeat,
            // which may use what the first draw left behind. All three have to match.
            std::vector<std::vector<uint8_t>> got(3, std::vector<uint8_t>(static_cast<size_t>(kW * kH), 7));
            obj_blit_lit_frame(fid, 0, 0, frame.data(), kW, kH, c.part.x0, c.part.y0, w, h, got[0].data(),
                               c.part.x0, c.part.y0, kW, c.light);
            {
                // The pass lasts as long as this object, so its braces keep one case's light from
                // sharing a pass with the next.
                const ObjDrawPass pass;
                for (int k = 1; k < 3; ++k) {
                    obj_blit_lit_frame(fid, 0, 0, frame.data(), kW, kH, c.part.x0, c.part.y0, w, h,
                                       got[static_cast<size_t>(k)].data(), c.part.x0, c.part.y0, kW, c.light);
                }
            }
            obj_blit_vector_lookups(was);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(got[static_cast<size_t>(k)], want)
                    << "light " << c.light << " draw " << k << (vector ? " vector" : " plain");
            }
        }
    }
}

TEST_F(ObjectDraw, BlendedBlittersTintTheDestination) {
    const uint8_t* intensity = color_intensity_table();
    const uint8_t* brightness = obj_brightness_table_a();
    // The table is for pure red, five bits of 31 in the top component. Each acquire needs a
    // release with the same colour, made once the last comparison has read the table.
    uint8_t* blend = color_blend_table_acquire(color_rgb555_to_index(31 << 10));
    ASSERT_NE(blend, nullptr);
    const uint8_t source[] = {0, 40, 200};
    uint8_t out[3] = {17, 17, 90};
    obj_blit_lit_blended(source, 3, 1, 3, out, 0, 0, 3, 0x8000, blend, brightness);
    EXPECT_EQ(out[0], 17);
    // The source is first reduced to a brightness, that picks the mix with the destination, and
    // the mix is then lit. Light 0x8000 is level 64.
    EXPECT_EQ(out[1], intensity[blend[brightness[40] * 256 + 17] * 256 + 64]);
    EXPECT_EQ(out[2], intensity[blend[brightness[200] * 256 + 90] * 256 + 64]);

    uint8_t plain[3] = {17, 17, 90};
    // This blitter takes no light and has no transparent colour, so the first pixel changes here
    // although the lit one left it at 17.
    obj_blit_blended(source, 3, 1, 3, plain, 0, 0, 3, blend, brightness);
    EXPECT_EQ(plain[0], blend[brightness[0] * 256 + 17]) << "0 is blended too";
    EXPECT_EQ(plain[1], blend[brightness[40] * 256 + 17]);
    color_blend_table_release(color_rgb555_to_index(31 << 10));

    // The brightness tables from the five-bit components.
    for (int i : {0, 7, 100, 215}) {
        const int v = color_index_to_rgb555(i);
        // Takes apart a 15-bit colour. The weights add up to 10 in both tables, so the brightest
        // value is 310 / 40 = 7 and a blend table needs rows 0 to 7; entry 0 is fixed at 0.
        const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        EXPECT_EQ(obj_brightness_table_a()[i], i == 0 ? 0 : (3 * r + 6 * g + b) / 40);
        EXPECT_EQ(obj_brightness_table_b()[i], i == 0 ? 0 : (r + 5 * g + 4 * b) / 40);
    }
}

TEST_F(ObjectDraw, MaskedBlitCrossFadesByTheMask) {
    const uint8_t* intensity = color_intensity_table();
    const uint8_t* additive = color_additive_table();
    const uint8_t source[] = {50, 50, 50, 50, 0, 240};
    const uint8_t mask[] = {0, 64, 128, 255, 64, 0};
    uint8_t out[6] = {20, 20, 20, 20, 20, 20};
    // The source is first lit at level 128. Mask 0 stores that alone. Otherwise the source is
    // dimmed to the mask's level, the destination to 128 less the mask, and the two are added: 64
    // gives equal halves, 128 leaves the destination at level 0.
    obj_blit_masked(source, 6, 1, 6, out, 0, 0, 6, mask, 6, 0x10000);
    const uint8_t s = intensity[50 * 256 + 128];
    EXPECT_EQ(out[0], s);
    EXPECT_EQ(out[1], additive[intensity[s * 256 + 64] * 256 + intensity[20 * 256 + 64]]);
    EXPECT_EQ(out[2], additive[intensity[s * 256 + 128] * 256 + intensity[20 * 256 + 0]]);
    EXPECT_EQ(out[3], out[2]) << "mask values above 128 count as 128";
    // Source colour 0 stays transparent whatever the mask says.
    EXPECT_EQ(out[4], 20);
    EXPECT_EQ(out[5], intensity[240 * 256 + 128]) << "every colour is lit";
}

// ------------------------------------------------------------- layers

TEST_F(ObjectDraw, ObjectsShowTheLightOfTheirHex) {
    light_ambient_set(0x4000, false);
    Object* obj = place(kArtScenery, 1, -1, kCentre);
    const auto [x, y] = centre_of(kCentre);
    // An unlit hex already holds 655, so that much is left off to reach 0x9000 exactly. The probe
    // then reads 0x9000 >> 9 = 72; the added light alone would read 70.
    light_add_tile(0, kCentre, 0x9000 - 655);
    refresh();
    EXPECT_EQ(world_.pixel(x, y - 5), 0x9000 >> 9);
    light_subtract_tile(0, kCentre, 0x9000 - 655);
    refresh();
    // With the lamp's share gone the hex is darker than its surroundings, and the ambient 0x4000
    // takes over, level 32.
    EXPECT_EQ(world_.pixel(x, y - 5), 0x4000 >> 9) << "never below the ambient level";
    obj_destroy(obj, nullptr);
}

TEST_F(ObjectDraw, FlatObjectsComeFirst) {
    // The upright block goes in first, so plain order of insertion would leave the flat one on
    // top. Seeing 231 means that flatness decided the order.
    place(kArtScenery, 3, -1, kCentre);                // upright, inserted first
    place(kArtScenery, 2, -1, kCentre, OBJECT_FLAT);  // flat
    refresh();
    const auto [x, y] = centre_of(kCentre);
    EXPECT_EQ(world_.pixel(x, y - 5), 231);
}

TEST_F(ObjectDraw, TranslucentKindsBlendWithTheirTint) {
    // What a translucency flag should use: its tint in five-bit components, which brightness
    // table, and whether it is drawn at full light instead of the light of its hex.
    struct Row {
        int32_t flag;
        int r, g, b;
        bool table_b;
        bool full_light;
    };
    const Row rows[] = {
        {OBJECT_TRANS_RED, 31, 0, 0, false, false},     {OBJECT_TRANS_WALL, 24, 26, 31, false, true},
        {OBJECT_TRANS_GLASS, 9, 31, 31, true, false},   {OBJECT_TRANS_STEAM, 31, 31, 31, false, false},
        {OBJECT_TRANS_ENERGY, 29, 31, 1, false, false},
    };
    light_ambient_set(0x6000, false);
    const auto [x, y] = centre_of(kCentre);
    for (const Row& row : rows) {
        // A cleared buffer makes the destination colour 0, which is the value the expected blend
        // starts from.
        std::memset(world_.buffer(), 0, ViewWorld::kWidth * ViewWorld::kHeight);
        Object* obj = place(kArtScenery, 2, -1, kCentre, row.flag);
        const Rect spot{x, y - 5, x, y - 5};
        refresh(spot);
        const int colour = color_rgb555_to_index((row.r << 10) | (row.g << 5) | row.b);
        uint8_t* blend = color_blend_table_acquire(colour);
        const uint8_t* bright = row.table_b ? obj_brightness_table_b() : obj_brightness_table_a();
        const uint8_t t = blend[bright[230] * 256 + 0];
        // The wall kind is lit at 0x10000 >> 9 = 128, the others at the ambient 0x6000 >> 9 = 48.
        const int level = (row.full_light ? 0x10000 : 0x6000) >> 9;
        EXPECT_EQ(world_.pixel(x, y - 5), color_intensity_table()[t * 256 + level]) << std::hex << row.flag;
        color_blend_table_release(colour);
        // Left in place, this object would be the background of the next kind and change its
        // blend.
        obj_destroy(obj, nullptr);
    }
    // TRANS_NONE draws plainly.
    Object* obj = place(kArtScenery, 2, -1, kCentre, OBJECT_TRANS_NONE);
    refresh();
    // Drawn opaque, 230 is a cycled colour and comes through without being lit.
    EXPECT_EQ(world_.pixel(x, y - 5), 230);
    obj_destroy(obj, nullptr);
}

TEST_F(ObjectDraw, OutlinesRingTheFrameInBands) {
    Object* obj = place(kArtScenery, 4, -1, kCentre);
    obj->outline = 1;
    refresh();
    Rect r{};
    obj_screen_rect(obj, &r);
    // The frame is 6 x 10 with opaque columns 1..4; the rect is grown by one.
    const int left = r.x0 + 1;  // frame column 0, left of the first opaque one
    const int top = r.y0 + 1;
    // The ten rows are shared among five colours, two rows each: rows 0 and 1 are 244, rows 8 and
    // 9 are 243.
    const uint8_t bands[5] = {244, 245, 246, 247, 243};
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(world_.pixel(left, top + row), bands[row / 2]) << "row " << row;
        EXPECT_EQ(world_.pixel(left + 5, top + row), bands[row / 2]) << "row " << row;
    }
    EXPECT_EQ(world_.pixel(left + 2, top - 1), 244) << "above the top row";
    // A hidden outline is not drawn; a translucent one blends.
    obj->outline = 1 | OUTLINE_HIDDEN;
    // Cleared first, because a hidden outline draws nothing and the ring from the last redraw
    // would still be there.
    std::memset(world_.buffer(), 0, ViewWorld::kWidth * ViewWorld::kHeight);
    refresh();
    EXPECT_EQ(world_.pixel(left, top), 0);
    obj->outline = 2 | OUTLINE_TRANSLUCENT;
    refresh();
    uint8_t* red = color_blend_table_acquire(color_rgb555_to_index(31 << 10));
    const uint8_t c = color_rgb555_to_index(31 << 10);
    // The outline's red is blended over the 0 that the check above found at this pixel, without
    // any light applied.
    EXPECT_EQ(world_.pixel(left, top), red[obj_brightness_table_a()[c] * 256 + 0]);
    color_blend_table_release(color_rgb555_to_index(31 << 10));
    obj_destroy(obj, nullptr);
}

// Walls and scenery of each orientation with the player at each side of
// them, with and without OBJECT_MASK_END: the player shows through (drawing)
// and the hit test reports it, by the rules.
TEST_F(ObjectDraw, PlayerShowsThroughWhatStandsInFront) {
    // A thing that can stand before the player: its art, its prototype and the orientation bits
    // which that prototype carries. The bits are repeated here so that the expected rule can be
    // chosen without asking the drawing code.
    struct Kind {
        int art_type;
        int index;
        Pid pid;
        uint32_t extended;
    };
    const Kind kinds[] = {
        {kArtWalls, 1, kSampleWallPid, 0},
        {kArtWalls, 1, kSampleWallPid + 1, 0x08000000},
        {kArtWalls, 1, kSampleWallPid + 2, 0x10000000},
        {kArtWalls, 1, kSampleWallPid + 3, 0x20000000},
        {kArtScenery, 5, kSampleOrientedSceneryPid + 4, 0x80000000},
    };
    // The player's own picture is kept off the screen, so a difference between the two redraws
    // comes from the opening in the wall and not from his figure.
    art_set_type_shown(kArtCritters, false);
    const int player = kCentre;
    obj_dude->flags &= ~OBJECT_HIDDEN;
    ViewWorld::put(obj_dude, player, 0);
    // The mask is an object of its own and has to stand on the player's hex for the opening to be
    // around him.
    ViewWorld::put(obj_dude_mask, player, 0);
    const auto [px, py] = centre_of(player);
    const int sx = px + 10, sy = py - 29;  // mask value 64: half and half
    const Rect spot{sx, sy, sx, sy};
    for (const Kind& kind : kinds) {
        for (int d = 0; d < 6; ++d) {
            for (bool mask_end : {false, true}) {
                const int o = tile_step(player, d, 2);
                Object* obj = place(kind.art_type, kind.index, kind.pid, o, mask_end ? OBJECT_MASK_END : 0);
                // The questions are asked in both directions because one answer is not simply the
                // opposite of the other, and the rules below mix the two.
                const bool above_op = tile_is_above_x_line(o, player);
                const bool left_op = tile_is_left_of_y_line(o, player);
                const bool left_po = tile_is_left_of_y_line(player, o);
                const bool above_po = tile_is_above_x_line(player, o);
                bool draw = false;
                bool hit = false;
                // Matches either of two orientation bits, so the second wall and the scenery share
                // this rule. OBJECT_MASK_END takes away the drawn opening on one side but does not
                // change the hit test, so draw and hit can differ.
                if (kind.extended & 0x88000000u) {
                    draw = above_op && !(left_op && mask_end);
                    hit = above_op;
                } else if (kind.extended & 0x10000000u) {
                    draw = hit = above_op || left_po;
                } else if (kind.extended & 0x20000000u) {
                    draw = hit = above_op && left_po;
                } else {
                    // The rule for a wall with no orientation bits. With the player both left of
                    // it and above it, the end flag closes the opening while the hit still counts
                    // as see-through.
                    draw = left_po && !(above_po && mask_end);
                    hit = left_po;
                }
                obj_dude->flags |= OBJECT_HIDDEN;
                // A background of 215 on both redraws gives the fade something to mix with, and
                // makes the two comparable.
                std::memset(world_.buffer(), 215, ViewWorld::kWidth * ViewWorld::kHeight);
                refresh(spot);
                const uint8_t plain = world_.pixel(sx, sy);
                obj_dude->flags &= ~OBJECT_HIDDEN;
                std::memset(world_.buffer(), 215, ViewWorld::kWidth * ViewWorld::kHeight);
                refresh(spot);
                const uint8_t shown = world_.pixel(sx, sy);
                const std::string where = "extended " + std::to_string(kind.extended) + " direction " +
                                          std::to_string(d) + (mask_end ? " mask end" : "");
                EXPECT_EQ(shown != plain, draw) << where;
                // The player is visible again at this point, which the hit test needs in order to
                // report that he shows through.
                EXPECT_EQ(obj_hit_test_point(obj, sx, sy), hit ? kObjHitSeeThrough : kObjHitOpaque) << where;
                obj_destroy(obj, nullptr);
            }
        }
    }
}

TEST_F(ObjectDraw, HitTestsFollowTheFramesPixels) {
    Object* obj = place(kArtScenery, 4, -1, kCentre);
    Rect r{};
    obj_screen_rect(obj, &r);
    // Without an outline the rectangle is the frame itself, so x0 is the empty column and x0 + 1
    // the first filled one.
    EXPECT_EQ(obj_hit_test_point(obj, r.x0 + 1, r.y0), kObjHitOpaque);
    EXPECT_EQ(obj_hit_test_point(obj, r.x0, r.y0), kObjHitNone) << "a transparent pixel";
    EXPECT_EQ(obj_hit_test_point(obj, r.x0 - 1, r.y0), kObjHitNone) << "outside";
    obj->flags |= OBJECT_TRANS_GLASS;
    EXPECT_EQ(obj_hit_test_point(obj, r.x0 + 1, r.y0), kObjHitTranslucent);
    // The translucency bits are cleared together before another is set, so that glass does not
    // remain beside OBJECT_TRANS_NONE, which counts as opaque.
    obj->flags = (obj->flags & ~OBJECT_TRANS_MASK) | OBJECT_TRANS_NONE;
    EXPECT_EQ(obj_hit_test_point(obj, r.x0 + 1, r.y0), kObjHitOpaque);
    obj->flags |= OBJECT_HIDDEN;
    EXPECT_EQ(obj_hit_test_point(obj, r.x0 + 1, r.y0), kObjHitNone);
    obj_destroy(obj, nullptr);
}

TEST_F(ObjectDraw, ObjectsUnderAPointComeTopMostLast) {
    Object* back = place(kArtScenery, 2, -1, kCentre);
    // One step in direction 2 puts this block in front of the other while the two frames still
    // overlap.
    Object* front = place(kArtScenery, 3, -1, tile_step(kCentre, 2, 1));
    Object* other_elevation = nullptr;
    ASSERT_EQ(obj_create(&other_elevation, art_fid_make(kArtScenery, 2, 0, 0, 0), -1), 0);
    // The same hex one elevation up: it would make three hits if the query did not keep to
    // elevation 0.
    ViewWorld::put(other_elevation, kCentre, 1);
    Rect a{}, b{};
    obj_screen_rect(back, &a);
    obj_screen_rect(front, &b);
    Rect both{};
    // Zero means that the rectangles meet, and their common corner is a point both blocks cover.
    ASSERT_EQ(rect_intersect(&a, &b, &both), 0);
    ObjectHit* hits = nullptr;
    ASSERT_EQ(obj_list_under_point(both.x0, both.y0, 0, -1, &hits), 2);
    EXPECT_EQ(hits[0].obj, back);
    EXPECT_EQ(hits[1].obj, front);
    EXPECT_EQ(hits[1].kind, kObjHitOpaque);
    // A list that was found belongs to the caller. Freeing it also clears the pointer, so the
    // variable can be used for the next query.
    obj_free_under_point_list(&hits);
    EXPECT_EQ(hits, nullptr);
    // Asks for walls where there is just scenery. With nothing found the pointer stays null and
    // there is nothing to free.
    EXPECT_EQ(obj_list_under_point(both.x0, both.y0, 0, kArtWalls, &hits), 0);
    EXPECT_EQ(hits, nullptr);
    // Near the grid's edge the cells off the grid are left out.
    tile_set_center(0, kTileCenterIgnoreLimits);
    Object* corner = place(kArtScenery, 2, -1, 0);
    const auto [cx, cy] = centre_of(0);
    ASSERT_EQ(obj_list_under_point(cx, cy - 5, 0, -1, &hits), 1);
    EXPECT_EQ(hits[0].obj, corner);
    obj_free_under_point_list(&hits);
    refresh();  // draws without reading outside the tile lists
}

// Redraws parts of a crowded scene and compares them with the same parts of a full redraw. An
// object whose hex is outside the small rectangle can still reach into it, so leaving one out
// would show as a different pixel.
TEST_F(ObjectDraw, SmallDirtyRectEqualsTheFullRedraw) {
    for (int i = 0; i < 10000; ++i) world_.squares(0)[i] = (1 << 16) | ViewWorld::kFloorIndex;
    // The index runs 1, 2, 3, 1, 2, 3 around the centre, so probe blocks that show the light stand
    // among blocks of fixed colour.
    for (int d = 0; d < 6; ++d) place(kArtScenery, 1 + d % 3, -1, tile_step(kCentre, d, 2));
    Object* outlined = place(kArtScenery, 4, -1, tile_step(kCentre, 1, 4));
    outlined->outline = 8;
    place(kArtWalls, 1, kSampleWallPid, tile_step(kCentre, 3, 3));
    obj_dude->flags &= ~OBJECT_HIDDEN;
    ViewWorld::put(obj_dude, tile_step(kCentre, 0, 1));
    ViewWorld::put(obj_dude_mask, tile_step(kCentre, 0, 1));
    Object* lamp = place(kArtScenery, 1, -1, kCentre);
    // These flags are set after placing because place() clears OBJECT_LIGHTING. Filling in radius
    // and intensity does not light the hexes around; obj_adjust_light below does that.
    lamp->flags |= OBJECT_LIGHTING | OBJECT_LIGHT_THRU;
    lamp->light_radius = 5;
    lamp->light_intensity = 0x10000;
    obj_adjust_light(lamp, false, nullptr);
    light_ambient_set(0x4000, false);
    // The same 77 lies under the full redraw and under the small ones, so a pixel that nothing
    // covers also compares equal.
    std::memset(world_.buffer(), 77, ViewWorld::kWidth * ViewWorld::kHeight);
    refresh();
    const std::vector<uint8_t> full(world_.buffer(), world_.buffer() + ViewWorld::kWidth * ViewWorld::kHeight);
    // A 41 by 41 piece within the scene, the 6 by 6 corner of the screen, and a larger piece of
    // 171 by 161.
    for (const Rect& small : {Rect{300, 150, 340, 190}, Rect{0, 0, 5, 5}, Rect{250, 100, 420, 260}}) {
        std::memset(world_.buffer(), 77, ViewWorld::kWidth * ViewWorld::kHeight);
        refresh(small);
        for (int y = small.y0; y <= small.y1; ++y) {
            for (int x = small.x0; x <= small.x1; ++x) {
                // The copy is one row after another, so y * kWidth + x finds the same pixel. An
                // assertion stops at the first difference instead of reporting thousands.
                ASSERT_EQ(world_.pixel(x, y), full[static_cast<size_t>(y) * ViewWorld::kWidth + x])
                    << x << "," << y;
            }
        }
    }
}

}  // namespace
