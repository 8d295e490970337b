/*
 * Checks the block decoder on small surfaces with known contents. Each test packs a map of 4-bit
 * codes and a byte stream, decodes a region given in blocks, and compares 8x8 pixel blocks with
 * values worked out beforehand. Copying, direct colour and painting codes are covered first, then
 * the region layout and input that is too short or lies off the surface. The decoder works on the
 * surfaces set last, so the newest Frame is the one being written.
 */
#include "platform/movie/movie_video.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "writers/movie_writer.h"

namespace {

// Two 48x32 surfaces (6x4 blocks); the previous one holds a pattern, the
// current one another.
struct Frame {
    static constexpr int kW = 48, kH = 32;
    std::vector<uint8_t> current = std::vector<uint8_t>(kW * kH);
    std::vector<uint8_t> previous = std::vector<uint8_t>(kW * kH);

    Frame() {
        for (int i = 0; i < kW * kH; ++i) {
            // The two surfaces use different steps, so a copy taken from the wrong one shows up in
            // the comparison.
            current[i] = static_cast<uint8_t>(i * 7 + 1);
            previous[i] = static_cast<uint8_t>(i * 13 + 5);
        }
        // The decoder receives raw pointers into the vectors, so the Frame must outlive the
        // decoding and its vectors must not be resized.
        mveSetVideoSurfaces(current.data(), previous.data(), kW, kH);
    }
    uint8_t cur(int x, int y) const { return current[y * kW + x]; }
    uint8_t prev(int x, int y) const { return previous[y * kW + x]; }

    // Decodes one block at block (bx, by) with code and stream; width 2 regions
    // carry a second, unchanged (code 1) block.
    int decode_one(int code, const std::vector<uint8_t>& stream, int bx, int by) {
        // Codes are packed two to a byte, so the smallest region is a pair of blocks.
        std::vector<uint8_t> map = mve_pack_map({code, 1});
        return mveDecodeVideo(map.data(), map.size(), stream.data(), stream.size(), bx, by, 2, 1);
    }
    // The origin is in pixels, whereas decode_one takes blocks: block (2, 1) is read back at (16,
    // 8).
    std::vector<uint8_t> block(const std::vector<uint8_t>& surface, int ox, int oy) const {
        std::vector<uint8_t> out;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) out.push_back(surface[(oy + y) * kW + ox + x]);
        return out;
    }
};

struct MotionCase {
    int code;
    std::vector<uint8_t> stream;
    bool from_previous;
    int dx, dy;  // source offset from the block at pixel (16, 8)
};

TEST(MovieBlockDecoder, MotionCodesCopyFromTheRightPlace) {
    // For code 2, a byte below 56 gives dx = 8 + b % 7 and dy = b / 7, so 55 becomes (14, 7). Code
    // 3 negates the offsets of code 2. Code 4 holds two nibbles less 8, and code 5 two signed
    // bytes, where 0xFD is -3. From pixel (16, 8) all these sources lie inside the 48x32 surface.
    const MotionCase cases[] = {
        {0, {}, true, 0, 0},     {2, {0}, false, 8, 0},
        {2, {55}, false, 14, 7}, {2, {56}, false, -14, 8},
        {3, {0}, false, -8, 0},  {3, {56}, false, 14, -8},
        {4, {0x88}, true, 0, 0}, {4, {0x00}, true, -8, -8},
        {4, {0xFF}, true, 7, 7}, {5, {0xFD, 0x04}, true, -3, 4},
    };
    for (const auto& c : cases) {
        Frame f;
        const auto& source = c.from_previous ? f.previous : f.current;
        // Taken before decoding, because codes 2 and 3 read from the same surface that the decoder
        // writes to.
        std::vector<uint8_t> expected = f.block(source, 16 + c.dx, 8 + c.dy);
        ASSERT_EQ(f.decode_one(c.code, c.stream, 2, 1), 0) << "code " << c.code;
        EXPECT_EQ(f.block(f.current, 16, 8), expected) << "code " << c.code;
    }
}

TEST(MovieBlockDecoder, MotionSourceOutsideTheSurfaceLeavesTheBlock) {
    // The block sits at the origin, so negative offsets leave at the left or top, and 127 passes
    // the right edge at 48.
    const MotionCase cases[] = {
        {2, {56}, false, -14, 8},  // from block (0, 0): left edge
        {4, {0x00}, true, -8, -8},
        {5, {0x7F, 0x00}, true, 127, 0},
        {5, {0x00, 0x80}, true, 0, -128},
    };
    for (const auto& c : cases) {
        Frame f;
        std::vector<uint8_t> before = f.block(f.current, 0, 0);
        // A source off the surface is not an error: the call still returns 0 and the block keeps
        // its pixels.
        ASSERT_EQ(f.decode_one(c.code, c.stream, 0, 0), 0);
        EXPECT_EQ(f.block(f.current, 0, 0), before) << "code " << c.code;
    }
}

TEST(MovieBlockDecoder, DirectColourCodes) {
    Frame f;
    std::vector<uint8_t> pixels(64);
    for (int i = 0; i < 64; ++i) pixels[i] = static_cast<uint8_t>(200 + i % 50);
    ASSERT_EQ(f.decode_one(11, pixels, 0, 0), 0);
    EXPECT_EQ(f.block(f.current, 0, 0), pixels);

    std::vector<uint8_t> cells(16);
    for (int i = 0; i < 16; ++i) cells[i] = static_cast<uint8_t>(i + 40);
    // One byte per 2x2 cell, row by row: pixel (7, 7) is in cell 3 * 4 + 3 = 15, which holds 40 +
    // 15 = 55.
    ASSERT_EQ(f.decode_one(12, cells, 0, 0), 0);
    EXPECT_EQ(f.cur(0, 0), 40);
    EXPECT_EQ(f.cur(1, 1), 40);
    EXPECT_EQ(f.cur(2, 0), 41);
    EXPECT_EQ(f.cur(7, 7), 55);

    // The quadrants go row by row here, unlike the four colour sets of codes 8 and 10, which go
    // down the left side first.
    ASSERT_EQ(f.decode_one(13, {1, 2, 3, 4}, 0, 0), 0);
    EXPECT_EQ(f.cur(0, 0), 1);  // top-left
    EXPECT_EQ(f.cur(7, 0), 2);  // top-right
    EXPECT_EQ(f.cur(0, 7), 3);  // bottom-left
    EXPECT_EQ(f.cur(4, 4), 4);  // bottom-right

    ASSERT_EQ(f.decode_one(14, {9}, 0, 0), 0);
    EXPECT_EQ(f.block(f.current, 0, 0), std::vector<uint8_t>(64, 9));

    // A checkerboard: the first colour goes where x + y is even.
    ASSERT_EQ(f.decode_one(15, {1, 2}, 0, 0), 0);
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(f.cur(0, y), y % 2 ? 2 : 1);
        EXPECT_EQ(f.cur(1, y), y % 2 ? 1 : 2);
    }
}

// Random blocks of the right number of colours round-trip through every form
// of the painting codes.
struct PaintCase {
    int code;
    std::vector<uint8_t> colours;  // in write order (selects the form)
    int cell_w, cell_h;            // cell size that the form paints
    int sets;  // colour sets: 1, 2 halves (left/right or top/bottom), 4 quadrants
    // Read only when sets is 2.
    bool left_right;
};

TEST(MovieBlockDecoder, PaintingCodesRoundTripEveryForm) {
    // The order inside a colour pair picks the form, and equal colours count as ascending. For
    // code 7, {3, 9} paints single pixels and {9, 3} paints 2x2 cells. Codes 8 and 10 use
    // quadrants when the first pair ascends; otherwise the first pair of the second set decides,
    // ascending for left and right halves, descending for top and bottom. Code 9 combines the
    // order of both its pairs to choose among four cell sizes.
    const PaintCase cases[] = {
        {7, {3, 9}, 1, 1, 1, false},
        {7, {5, 5}, 1, 1, 1, false},  // equal colours use the 8-byte form
        {7, {9, 3}, 2, 2, 1, false},
        {8, {1, 2, 7, 3, 4, 4, 9, 8}, 1, 1, 4, false},
        {8, {6, 2, 3, 7}, 1, 1, 2, true},
        {8, {6, 2, 7, 3}, 1, 1, 2, false},
        {9, {1, 2, 3, 4}, 1, 1, 1, false},
        {9, {1, 1, 3, 3}, 1, 1, 1, false},
        {9, {1, 2, 4, 3}, 2, 2, 1, false},
        {9, {2, 1, 3, 4}, 2, 1, 1, false},
        {9, {2, 1, 4, 3}, 1, 2, 1, false},
        {10, {1, 2, 3, 4, 8, 7, 6, 5, 9, 9, 9, 9, 10, 11, 12, 13}, 1, 1, 4, false},
        {10, {2, 1, 3, 4, 5, 6, 7, 8}, 1, 1, 2, true},
        {10, {2, 1, 3, 4, 6, 5, 7, 8}, 1, 1, 2, false},
    };
    std::mt19937 rng(12345);
    for (const auto& c : cases) {
        for (int trial = 0; trial < 20; ++trial) {
            uint8_t pixels[64];
            size_t per_set = c.colours.size() / c.sets;
            for (int y = 0; y < 8; y += c.cell_h) {
                for (int x = 0; x < 8; x += c.cell_w) {
                    int set = 0;
                    // Sets run down the left column and then the right: top-left 0, bottom-left 1,
                    // top-right 2, bottom-right 3.
                    if (c.sets == 4) set = (x >= 4 ? 2 : 0) + (y >= 4 ? 1 : 0);
                    if (c.sets == 2) set = c.left_right ? (x >= 4) : (y >= 4);
                    // Each cell draws from its own set's colours, for example 16 / 4 = 4 colours
                    // per quadrant, because the stream cannot express a colour from another set.
                    uint8_t colour = c.colours[set * per_set + rng() % per_set];
                    for (int py = 0; py < c.cell_h; ++py)
                        for (int px = 0; px < c.cell_w; ++px)
                            pixels[(y + py) * 8 + x + px] = colour;
                }
            }
            Frame f;
            std::vector<uint8_t> stream = mve_encode_block(c.code, pixels, c.colours);
            ASSERT_EQ(f.decode_one(c.code, stream, 1, 2), 0);
            EXPECT_EQ(f.block(f.current, 8, 16), std::vector<uint8_t>(pixels, pixels + 64))
                << "code " << c.code << " colours[0]=" << int(c.colours[0]);
        }
    }
}

TEST(MovieBlockDecoder, RegionLayoutOddWidthAndSkips) {
    Frame f;
    // 3 blocks wide: pairs only, the third block of each row stays.
    std::vector<uint8_t> before = f.current;
    // Four codes are enough for a 3x2 region, since each row takes one pair.
    std::vector<uint8_t> map = mve_pack_map({14, 14, 14, 14});
    std::vector<uint8_t> stream = {1, 2, 3, 4};
    ASSERT_EQ(mveDecodeVideo(map.data(), map.size(), stream.data(), stream.size(), 0, 0, 3, 2), 0);
    EXPECT_EQ(f.cur(0, 0), 1);
    EXPECT_EQ(f.cur(8, 0), 2);
    EXPECT_EQ(f.cur(16, 0), before[16]);
    EXPECT_EQ(f.cur(0, 8), 3);
    EXPECT_EQ(f.cur(8, 8), 4);
    EXPECT_EQ(f.cur(16, 8), before[8 * Frame::kW + 16]);

    // Code 6 beside a code 1 in the low nibble skips 1 + 2 pairs of blocks.
    Frame g;
    std::vector<uint8_t> skip_map = {0x61, 0x0E};  // codes 1, 6, then 14, 0
    std::vector<uint8_t> one = {77};
    // The region has 12 blocks and the codes reach position 8, so positions 9 to 11 have none and
    // the call returns -1. What was decoded before that point stays on the surface.
    EXPECT_EQ(mveDecodeVideo(skip_map.data(), skip_map.size(), one.data(), one.size(), 0, 0, 4, 3),
              -1);                // the map runs out before the region
    EXPECT_EQ(g.cur(24, 8), 77);  // position 1 + 6 = 7: the fourth block of the second row
    EXPECT_EQ(g.cur(0, 16), g.prev(0, 16));  // position 8: code 0
}

TEST(MovieBlockDecoder, TruncatedOrOffSurfaceInputNeverWritesOutside) {
    Frame f;
    std::vector<uint8_t> map = mve_pack_map({11, 11});
    // Two code 11 blocks need 128 bytes: the first takes 64 and leaves 6 for the second.
    std::vector<uint8_t> short_stream(70, 3);
    EXPECT_EQ(mveDecodeVideo(map.data(), map.size(), short_stream.data(), short_stream.size(), 0, 0,
                             2, 1),
              -1);
    EXPECT_EQ(f.cur(0, 0), 3);  // the first block was whole
    // A map of size 0 fails in the same way, even though the stream has data.
    EXPECT_EQ(mveDecodeVideo(map.data(), 0, short_stream.data(), short_stream.size(), 0, 0, 2, 1),
              -1);
    // A region reaching past the surface: blocks outside are skipped.
    std::vector<uint8_t> fill_map = mve_pack_map({14, 14});
    std::vector<uint8_t> fill = {5, 6};
    // The surface is 6x4 blocks, so block (5, 3) is its last one, at pixel (40, 24), and its
    // neighbour in column 6 falls outside. Skipping that one still counts as success.
    EXPECT_EQ(
        mveDecodeVideo(fill_map.data(), fill_map.size(), fill.data(), fill.size(), 5, 3, 2, 1), 0);
    EXPECT_EQ(f.cur(40, 24), 5);
    // The whole region is off the surface, with a negative row as well, and the result is still 0.
    EXPECT_EQ(
        mveDecodeVideo(fill_map.data(), fill_map.size(), fill.data(), fill.size(), 1000, -5, 2, 1),
        0);
}

}  // namespace
