/*
 * Checks the software drawing routines by running each on a small byte buffer and comparing the
 * result with a picture worked out beforehand. Most expectations are whole buffers, so a pixel
 * written into a pitch gap or beside a shape fails just like a missing one. The blits are checked
 * twice: against a table of hand-made cases sent through one helper, and against a plain per-pixel
 * loop over a range of widths. Lines, boxes, fills, outlines and shading then follow with pictures
 * of their own. Only the shading test needs loaded colour tables, and it arranges for their
 * release before it loads them.
 */
#include "platform/video/draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/video/color.h"
#include "writers/color_pal_writer.h"
#include "support/scope_exit.h"

namespace {

using Pixels = std::vector<uint8_t>;

// There is no row count for the destination: its buffer is as large as expected, so the size of
// expected must be a multiple of destination_pitch. A zero-sized blit still needs an expected
// buffer, because that is what shows that nothing was written.
struct BlitCase {
    const char* name;
    bool scaled;
    bool transparent;
    int sw, sh, source_pitch;
    Pixels source;
    int dw, dh, destination_pitch;  // dw, dh only for scaled blits
    uint8_t background;
    Pixels expected;  // destination_pitch × rows
};

// Scaled blits take the target width and height before the destination pitch and plain ones take
// only the pitch, so the two families need separate calls. Within a family the opaque and
// transparent functions share a signature.
void run(const BlitCase& c, uint8_t* destination) {
    if (c.scaled) {
        auto blit = c.transparent ? draw_blit_scaled_trans : draw_blit_scaled;
        blit(c.source.data(), c.sw, c.sh, c.source_pitch, destination, c.dw, c.dh,
             c.destination_pitch);
    } else {
        auto blit = c.transparent ? draw_blit_trans : draw_blit;
        blit(c.source.data(), c.sw, c.sh, c.source_pitch, destination, c.destination_pitch);
    }
}

TEST(DrawBlit, HandComputedCases) {
    // Scaling 4x4 to 2x2 expects 6, 8, 14, 16: the source counts up from 1, so 6 is row 1, column
    // 1 (1 * 4 + 1 + 1) and 8 is row 1, column 3. Scaling 3 columns to 7 gives each source column
    // two pixels, 6 in total, so the seventh keeps the background 9.
    const BlitCase cases[] = {
        {"opaque 3x2, pitches 4 and 5",
         false,
         false,
         3,
         2,
         4,
         {1, 2, 3, 99, 4, 0, 6, 99},
         0,
         0,
         5,
         7,
         {1, 2, 3, 7, 7, 4, 0, 6, 7, 7}},
        {"transparent keeps the background under 0",
         false,
         true,
         3,
         2,
         3,
         {1, 0, 3, 0, 0, 6},
         0,
         0,
         3,
         7,
         {1, 7, 3, 7, 7, 6}},
        {"transparent 11 wide (a whole group and a rest)",
         false,
         true,
         11,
         1,
         11,
         {1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 0},
         0,
         0,
         11,
         7,
         {1, 2, 3, 4, 5, 6, 7, 8, 7, 9, 7}},
        {"transparent all-zero source changes nothing", false, true, 9, 1, 9, Pixels(9, 0), 0, 0, 9,
         7, Pixels(9, 7)},
        {"zero width draws nothing", false, false, 0, 2, 1, {1, 2}, 0, 0, 1, 7, {7, 7}},
        {"scaled 2x2 up to 4x4",
         true,
         false,
         2,
         2,
         2,
         {1, 2, 3, 4},
         4,
         4,
         4,
         0,
         {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
        {"scaled 4x4 down to 2x2 keeps columns and rows 1 and 3",
         true,
         false,
         4,
         4,
         4,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         2,
         2,
         2,
         0,
         {6, 8, 14, 16}},
        {"scaled 3 to 7 leaves the last column",
         true,
         false,
         3,
         1,
         3,
         {1, 2, 3},
         7,
         1,
         7,
         9,
         {1, 1, 2, 2, 3, 3, 9}},
        {"scaled transparent skips 0",
         true,
         true,
         2,
         1,
         2,
         {0, 5},
         4,
         2,
         4,
         9,
         {9, 9, 5, 5, 9, 9, 5, 5}},
        {"scaled from an empty source draws nothing",
         true,
         false,
         0,
         0,
         1,
         {1},
         2,
         2,
         2,
         9,
         {9, 9, 9, 9}},
        {"scaled to an empty destination draws nothing",
         true,
         false,
         1,
         1,
         1,
         {1},
         0,
         0,
         2,
         9,
         {9, 9}},
    };
    for (const BlitCase& c : cases) {
        // Filling the buffer with the background first makes skipped transparent pixels, pitch
        // gaps and undrawn edges comparable with expected.
        Pixels destination(c.expected.size(), c.background);
        run(c, destination.data());
        EXPECT_EQ(destination, c.expected) << c.name;
    }
}

// The fast row copies equal the byte-by-byte definition at every width.
TEST(DrawBlit, RowCopiesEqualByteByByteCopiesAtEveryWidth) {
    for (int width = 1; width <= 70; ++width) {
        const int height = 3;
        // The two pitches differ from each other and from the width, so a routine that mixes them
        // up puts rows 1 and 2 in the wrong place.
        const int source_pitch = width + 3;
        const int destination_pitch = width + 5;
        Pixels source(source_pitch * height);
        // Every third byte is 0 to exercise transparency. The others are at least 1, so a zero in
        // the source is always a deliberate hole.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = (i % 3 == 0) ? 0 : uint8_t(i % 250 + 1);
        Pixels background(destination_pitch * height);
        for (size_t i = 0; i < background.size(); ++i) background[i] = uint8_t(200 + i % 7);

        Pixels opaque = background, trans = background;
        Pixels expected_opaque = background, expected_trans = background;
        // This loop is the reference. It stops at width, so the bytes between the row end and the
        // pitch keep their background in both expected buffers.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t pixel = source[y * source_pitch + x];
                expected_opaque[y * destination_pitch + x] = pixel;
                if (pixel != 0) expected_trans[y * destination_pitch + x] = pixel;
            }
        }
        draw_blit(source.data(), width, height, source_pitch, opaque.data(), destination_pitch);
        draw_blit_trans(source.data(), width, height, source_pitch, trans.data(),
                        destination_pitch);
        EXPECT_EQ(opaque, expected_opaque) << "width " << width;
        EXPECT_EQ(trans, expected_trans) << "width " << width;
    }
}

TEST(DrawBlit, ScaledShrinkStaysInsideTheDestination) {
    Pixels source(640 * 480);
    // Values run from 1 to 200 and never hit 0, so a nonzero destination byte below means that it
    // was written.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(1 + i % 200);
    // Exactly 224 × 133 bytes: a write beyond them is caught by the sanitizer.
    Pixels destination(224 * 133, 0);
    draw_blit_scaled(source.data(), 640, 480, 640, destination.data(), 224, 133, 224);
    int filled = 0;
    for (uint8_t pixel : destination) filled += pixel != 0;
    // The limit is 29436 of 29792 bytes, which leaves room for one unfilled column and one
    // unfilled row, as rounding in the 3 to 7 case above also leaves a column.
    EXPECT_GE(filled, 223 * 132);
}

// Pairs are x then y. Their order does not matter, because with_points only sets bytes in a
// buffer.
struct Points {
    std::vector<std::pair<int, int>> xy;
};

// The pitch equals the width here. draw_segment is given no height, so both end points must lie
// inside the w by h buffer.
Pixels segment(int w, int h, int x0, int y0, int x1, int y1) {
    Pixels buffer(w * h, 0);
    draw_segment(buffer.data(), w, x0, y0, x1, y1, 1);
    return buffer;
}

Pixels with_points(int w, int h, const Points& points) {
    Pixels buffer(w * h, 0);
    for (auto [x, y] : points.xy) buffer[y * w + x] = 1;
    return buffer;
}

TEST(DrawSegment, EndPointsIncludedOnePixelPerStep) {
    // The longer axis moves by one each step and the other follows. From (0,0) to (4,2), x takes 0
    // to 4 while y goes 0, 0, 1, 1, 2. From (1,4) to (0,0), y is the longer axis and x drops to 0
    // only after the halfway row.
    const struct {
        int x0, y0, x1, y1;
        Points points;
    } cases[] = {
        {0, 0, 0, 2, {{{0, 0}, {0, 1}, {0, 2}}}},
        {3, 3, 3, 3, {{{3, 3}}}},
        {4, 1, 1, 1, {{{1, 1}, {2, 1}, {3, 1}, {4, 1}}}},
        {0, 0, 3, 3, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}},
        {0, 0, 4, 2, {{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}}},
        {1, 4, 0, 0, {{{1, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(segment(5, 5, c.x0, c.y0, c.x1, c.y1), with_points(5, 5, c.points))
            << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

TEST(DrawBox, OutlinesAndBevels) {
    Pixels buffer(6 * 5, 0);
    // The corners (1,1) and (4,3) are inclusive, so the outline is 4 wide and 3 high and its
    // inside stays untouched.
    draw_box(buffer.data(), 6, 1, 1, 4, 3, 2);
    const Pixels box = {0, 0, 0, 0, 0, 0,  //
                        0, 2, 2, 2, 2, 0,  //
                        0, 2, 0, 0, 2, 0,  //
                        0, 2, 2, 2, 2, 0,  //
                        0, 0, 0, 0, 0, 0};
    EXPECT_EQ(buffer, box);
    // This draws over the box above and covers all of it, so no 2 may remain. Colour 5 takes the
    // top and left; 6 takes the right and bottom and also owns the top right and bottom left
    // corners.
    draw_box_two_colour(buffer.data(), 6, 1, 1, 4, 3, 5, 6);
    const Pixels bevel = {0, 0, 0, 0, 0, 0,  //
                          0, 5, 5, 5, 6, 0,  //
                          0, 5, 0, 0, 6, 0,  //
                          0, 6, 6, 6, 6, 0,  //
                          0, 0, 0, 0, 0, 0};
    EXPECT_EQ(buffer, bevel);
}

TEST(DrawFill, FillsOnlyTheBlock) {
    Pixels buffer(4 * 3, 0);
    // The block's position is given by the pointer alone: offset 5 at pitch 4 is row 1, column 1.
    // Width and height 2 then fill offsets 5, 6, 9 and 10.
    draw_fill_rect(buffer.data() + 5, 2, 2, 4, 8);
    EXPECT_EQ(buffer, (Pixels{0, 0, 0, 0, 0, 8, 8, 0, 0, 8, 8, 0}));
}

TEST(DrawOutline, RingsARunAndNeverLeavesTheArea) {
    Pixels block = {0, 0, 0, 0, 0, 0,  //
                    0, 0, 0, 0, 0, 0,  //
                    0, 0, 5, 5, 0, 0,  //
                    0, 0, 5, 5, 0, 0,  //
                    0, 0, 0, 0, 0, 0,  //
                    0, 0, 0, 0, 0, 0};
    // The ring includes the diagonal neighbours, so a 2x2 block gets a closed 4x4 frame.
    draw_outline(block.data(), 6, 6, 6, 9);
    EXPECT_EQ(block, (Pixels{0, 0, 0, 0, 0, 0,  //
                             0, 9, 9, 9, 9, 0,  //
                             0, 9, 5, 5, 9, 0,  //
                             0, 9, 5, 5, 9, 0,  //
                             0, 9, 9, 9, 9, 0,  //
                             0, 0, 0, 0, 0, 0}));

    // A run in the first column: nothing is written into the row above's end.
    Pixels edge = {0, 0, 0,  //
                   0, 0, 0,  //
                   5, 0, 0,  //
                   0, 0, 0};
    // The 5 sits at offset 6. One byte to its left is offset 5, the end of row 1, which has to
    // stay 0.
    draw_outline(edge.data(), 3, 4, 3, 9);
    EXPECT_EQ(edge, (Pixels{0, 0, 0,  //
                            9, 9, 0,  //
                            5, 9, 0,  //
                            9, 9, 0}));

    // Runs in the first row and the last row of an area of exactly its size.
    Pixels top = {5, 0, 5,  //
                  0, 0, 0,  //
                  5, 5, 5};
    draw_outline(top.data(), 3, 3, 3, 9);
    EXPECT_EQ(top, (Pixels{5, 0, 5,  //
                           9, 9, 9,  //
                           5, 5, 5}));
}

TEST(DrawShade, UsesTheIntensityTableAtLevel147) {
    // Set up before the load, so the colour tables are also released when the assertion below
    // leaves the test early.
    ScopeExit end_colours(color_exit);
    ASSERT_TRUE(color_read_table_bytes(color_pal_file(color_pal_sample_palette()).data(),
                                       kColorPaletteSize + kColorInverseSize));
    Pixels buffer = {0, 36, 100, 215, 255, 7};
    draw_shade_rect(buffer.data(), 5, 1, 6);
    const uint8_t* intensity = color_intensity_table();
    // Shading overwrites the buffer in place, so the old pixels are needed to look up the expected
    // ones. Pixel 36, for example, must become entry 36 * 256 + 147 = 9363 of the table.
    const uint8_t before[] = {0, 36, 100, 215, 255};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(buffer[i], intensity[before[i] * 256 + 147]) << i;
    EXPECT_EQ(buffer[5], 7);
}

}  // namespace
