// The frame file reader over bytes and the accessors on a loaded frame file.
#include <gtest/gtest.h>

#include <vector>

#include "writers/art_writer.h"
#include "world/art.h"
#include "platform/files/byte_order.h"

namespace {

// Patches a big-endian field in place. A negative value keeps its bit pattern through the unsigned
// cast, so -1 is stored as FF FF FF FF. There is no bounds check: at + 4 must lie within the
// vector.
void set_be32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    store_be32(bytes.data() + at, static_cast<uint32_t>(value));
}

// Keeps the low 16 bits of the value, so -2 is stored as FF FE.
void set_be16(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    store_be16(bytes.data() + at, static_cast<uint16_t>(value));
}

// Byte positions in the file. The six 4-byte direction offsets start at 34, direction d's at 34 +
// 4 * d, and end at 58 where the frame area's size is kept; the area itself starts at 62.
constexpr size_t kFrameCountAt = 8;
constexpr size_t kOffsetsAt = 34;
constexpr size_t kDataSizeAt = 58;
constexpr size_t kFirstFrameAt = 62;

// Six directions of two frames each; direction d's frames are (d + 2) wide
// and (n + 1) high, pixel value 16 * d + 4 * n + 1 + x.
ArtFileLayout six_direction_spec() {
    // Direction 2's frame 1, for example, is 4 wide and 2 high with both rows 37 38 39 40. Sizes,
    // shifts and deltas differ by direction, so a mixed-up direction shows in the accessors.
    ArtFileLayout layout;
    layout.fps = 12;
    layout.action_frame = 1;
    for (int d = 0; d < 6; ++d) {
        layout.shift_x[d] = static_cast<int16_t>(d * 3);
        layout.shift_y[d] = static_cast<int16_t>(-d);
        std::vector<ArtFrameLayout> frames;
        for (int n = 0; n < 2; ++n) {
            ArtFrameLayout frame =
                art_make_frame(d + 2, n + 1, [&](int x, int) { return 16 * d + 4 * n + 1 + x; });
            // Goes negative from direction 1 on, so the deltas must be read back as signed
            // numbers.
            frame.x = static_cast<int16_t>(n - d);
            frame.y = static_cast<int16_t>(d * 2 + n);
            frames.push_back(frame);
        }
        layout.directions.push_back(frames);
    }
    return layout;
}

// Owns the memory that the frame file is read into. The pointer from art() is a view of block: it
// ends with this object or when block is replaced, and means something only if result is 0.
struct Loaded {
    std::vector<uint8_t> block;
    int result;
    ArtFile* art() { return reinterpret_cast<ArtFile*>(block.data()); }
};

// Loads the bytes into a block of the file's size, as the art cache does.
Loaded load(const std::vector<uint8_t>& bytes) {
    Loaded loaded;
    // One byte more than the reader is told about. The spare 0xEE at the end shows whether a read
    // ran past the block, and it is there even for an empty file.
    loaded.block.assign(bytes.size() + 1, 0xEE);
    loaded.result = art_read_frame_bytes(bytes.data(), bytes.size(), loaded.block.data(),
                                         static_cast<int32_t>(bytes.size()));
    return loaded;
}

// Checks the file against the formulas of six_direction_spec, so a change to either must be made
// in both.
TEST(ArtFrameFile, EveryAccessorOfASixDirectionFile) {
    Loaded loaded = load(art_write_frame_file(six_direction_spec()));
    ASSERT_EQ(loaded.result, 0);
    ArtFile* art = loaded.art();
    EXPECT_EQ(art_get_fps(art), 12);
    EXPECT_EQ(art_get_action_frame(art), 1);
    EXPECT_EQ(art_get_frame_count(art), 2);
    for (int d = 0; d < 6; ++d) {
        int sx = 0, sy = 0;
        ASSERT_EQ(art_get_dir_shift(art, d, &sx, &sy), 0);
        EXPECT_EQ(sx, d * 3);
        EXPECT_EQ(sy, -d);
        for (int n = 0; n < 2; ++n) {
            EXPECT_EQ(art_get_frame_width(art, n, d), d + 2);
            EXPECT_EQ(art_get_frame_height(art, n, d), n + 1);
            int w = 0, h = 0, dx = 0, dy = 0;
            ASSERT_EQ(art_get_frame_size(art, n, d, &w, &h), 0);
            EXPECT_EQ(w, d + 2);
            EXPECT_EQ(h, n + 1);
            ASSERT_EQ(art_get_frame_delta(art, n, d, &dx, &dy), 0);
            EXPECT_EQ(dx, n - d);
            EXPECT_EQ(dy, d * 2 + n);
            const unsigned char* pixels = art_get_frame_pixels(art, n, d);
            ASSERT_NE(pixels, nullptr);
            for (int i = 0; i < w * h; ++i) {
                // i % w is the column, as the rows of a frame are alike. The assertion stops at
                // the first wrong pixel and prints direction, frame and index.
                ASSERT_EQ(pixels[i], 16 * d + 4 * n + 1 + i % w) << d << "/" << n << "/" << i;
            }
        }
    }
}

TEST(ArtFrameFile, OutOfRangeAndNullArt) {
    Loaded loaded = load(art_write_frame_file(six_direction_spec()));
    ASSERT_EQ(loaded.result, 0);
    ArtFile* art = loaded.art();
    // The file has frames 0 and 1 and directions 0 to 5, so 2 and 6 are the first values past the
    // end.
    const int cases[][2] = {{-1, 0}, {2, 0}, {0, -1}, {0, 6}, {1, 7}};  // frame, direction
    for (const auto& c : cases) {
        EXPECT_EQ(art_get_frame_width(art, c[0], c[1]), -1);
        EXPECT_EQ(art_get_frame_height(art, c[0], c[1]), -1);
        // Non-zero starts show that a failed size call still sets width and height to 0. For the
        // delta call the return value alone is checked.
        int w = 5, h = 5, dx = 7, dy = 7;
        EXPECT_EQ(art_get_frame_size(art, c[0], c[1], &w, &h), -1);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(art_get_frame_delta(art, c[0], c[1], &dx, &dy), -1);
        EXPECT_EQ(art_get_frame_pixels(art, c[0], c[1]), nullptr);
    }
    int x = 0, y = 0;
    EXPECT_EQ(art_get_dir_shift(art, 6, &x, &y), -1);
    EXPECT_EQ(art_get_dir_shift(art, -1, &x, &y), -1);
    EXPECT_EQ(art_get_dir_shift(nullptr, 0, &x, &y), -1);

    // With no art the rate falls back to 10, while the action frame, the frame count and the width
    // answer -1.
    EXPECT_EQ(art_get_fps(nullptr), 10);
    EXPECT_EQ(art_get_action_frame(nullptr), -1);
    EXPECT_EQ(art_get_frame_count(nullptr), -1);
    EXPECT_EQ(art_get_frame_width(nullptr, 0, 0), -1);
    int w = 3, h = 3;
    EXPECT_EQ(art_get_frame_size(nullptr, 0, 0, &w, &h), -1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(art_get_frame_pixels(nullptr, 0, 0), nullptr);
}

TEST(ArtFrameFile, SharedOffsetsServeEveryDirectionAndZeroFpsMeansTen) {
    ArtFileLayout layout;
    layout.fps = 0;
    // One direction with two frames: pixels 1 to 6 in a 3 x 2 frame, then a single pixel 9.
    layout.directions = {{art_make_frame(3, 2, [](int x, int y) { return 1 + x + 3 * y; }),
                        art_make_frame(1, 1, [](int, int) { return 9; })}};
    Loaded loaded = load(art_write_frame_file(layout));
    ASSERT_EQ(loaded.result, 0);
    ArtFile* art = loaded.art();
    EXPECT_EQ(art_get_fps(art), 10);
    for (int d = 0; d < 6; ++d) {
        EXPECT_EQ(art_get_frame_width(art, 0, d), 3);
        // Compares addresses, not colours: the six directions must share one copy of the frame in
        // memory.
        EXPECT_EQ(art_get_frame_pixels(art, 0, d), art_get_frame_pixels(art, 0, 0));
        ASSERT_NE(art_get_frame_pixels(art, 1, d), nullptr);
        // The second frame is reached by stepping over the first, so the 9 shows that the step has
        // the right length.
        EXPECT_EQ(*art_get_frame_pixels(art, 1, d), 9);
    }
}

// Tells two cases apart: a file without frames gives a null pixel pointer, while a frame of no
// size exists and gives a pointer that is not null.
TEST(ArtFrameFile, NoFramesAndEmptyFrames) {
    ArtFileLayout none;
    Loaded loaded = load(art_write_frame_file(none));
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(art_get_frame_count(loaded.art()), 0);
    EXPECT_EQ(art_get_frame_pixels(loaded.art(), 0, 0), nullptr);

    ArtFileLayout empty;
    empty.directions = {{ArtFrameLayout{}}};
    // Replaces the earlier block, so the art pointer is taken anew from loaded below.
    loaded = load(art_write_frame_file(empty));
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(art_get_frame_width(loaded.art(), 0, 3), 0);
    EXPECT_NE(art_get_frame_pixels(loaded.art(), 0, 3), nullptr);
}

// Each case damages a fresh copy of one good file. In the table -3 goes with sizes, counts and
// offsets that do not fit the file or block, and -5 with frames that do not work out inside the
// area.
TEST(ArtFrameFile, MalformedFilesAreRefused) {
    const std::vector<uint8_t> good = art_write_frame_file(six_direction_spec());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, int result, auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        cases.push_back({what, bytes, result});
    };
    add("empty", -3, [](auto& b) { b.clear(); });
    // One byte short of the 62 that come before the frame area.
    add("header cut short", -3, [](auto& b) { b.resize(61); });
    // load sizes the block by the file, so the block is a byte too small as well and the answer is
    // -3. With a large block the same cut gives -5, as BlockSizeAgainstTheFrameArea shows.
    add("file shorter than its frame area", -3, [](auto& b) { b.pop_back(); });
    // The whole file's length is 62 more than the real frame area.
    add("frame area larger than the file", -3,
        [](auto& b) { set_be32(b, kDataSizeAt, static_cast<int32_t>(b.size())); });
    add("negative frame area", -3, [](auto& b) { set_be32(b, kDataSizeAt, -1); });
    add("negative frame count", -3, [](auto& b) { set_be16(b, kFrameCountAt, -2); });
    add("more frames than the area holds", -5, [](auto& b) { set_be16(b, kFrameCountAt, 3); });
    add("offset past the frame area", -3, [](auto& b) { set_be32(b, kOffsetsAt + 8, 100000); });
    add("negative offset", -3, [](auto& b) { set_be32(b, kOffsetsAt + 4, -12); });
    // Direction 0's first frame is 2 x 1, so its right count is 2.
    add("pixel count not width times height", -5,
        [](auto& b) { set_be32(b, kFirstFrameAt + 4, 3); });
    // The count is changed along with the width: -2 times the height of 1 is -2, so a comparison
    // of the product alone would pass. The sign itself has to be refused.
    add("negative width", -5, [](auto& b) {
        set_be16(b, kFirstFrameAt, -2);
        set_be32(b, kFirstFrameAt + 4, -2);
    });
    add("frame running past the frame area", -5, [](auto& b) {
        // Direction 5's frames start where its offset says; moving the offset
        // to the end of the area leaves no room for them.
        const int32_t area = static_cast<int32_t>(b.size()) - 62;
        set_be32(b, kOffsetsAt + 20, area - 4);
    });
    // Offset 4 puts direction 1 on the pixel count inside direction 0's first frame header.
    add("a later direction overwriting an earlier one's frame header", -5,
        [](auto& b) { set_be32(b, kOffsetsAt + 4, 4); });
    for (const Case& c : cases) {
        Loaded loaded = load(c.bytes);
        EXPECT_EQ(loaded.result, c.result) << c.what;
        // Nothing is written past the block.
        EXPECT_EQ(loaded.block.back(), 0xEE) << c.what;
    }
    // A null block has its own code, although the file is good.
    EXPECT_EQ(art_read_frame_bytes(good.data(), good.size(), nullptr, 0), -2);
}

TEST(ArtFrameFile, BlockSizeAgainstTheFrameArea) {
    std::vector<uint8_t> bytes = art_write_frame_file(six_direction_spec());
    std::vector<uint8_t> block(bytes.size() + 74);
    // Taken before the file is cut, so it goes on meaning the full length in the last check.
    const auto size = static_cast<int32_t>(bytes.size());
    EXPECT_EQ(art_read_frame_bytes(bytes.data(), bytes.size(), block.data(), size - 1), -3);
    EXPECT_EQ(art_read_frame_bytes(bytes.data(), bytes.size(), block.data(), size + 74), 0);
    // In a large enough block a file cut short fails on its last pixels.
    bytes.pop_back();
    EXPECT_EQ(art_read_frame_bytes(bytes.data(), bytes.size(), block.data(), size + 74), -5);
}

TEST(ArtNames, AnimationLetters) {
    struct Case {
        int animation, weapon;
        const char* letters;  // nullptr: no file
    };
    // Where the weapon picks the first letter it is 'c' plus the weapon: 3 gives f and 10 gives m.
    // For animations 38 to 47 the second letter is 'c' plus the animation less 38, so 47 with
    // weapon 10 gives "ml". Weapon 0 has no file at 38, and weapons 11 and -1 are out of range.
    const Case cases[] = {
        {0, 0, "aa"},     {1, 3, "fb"},  {0, 10, "ma"}, {2, 5, "ac"},   {12, 0, "am"},
        {13, 0, "an"},    {13, 2, "ee"}, {14, 1, "ao"}, {18, 4, "gm"},  {18, 1, "dm"},
        {18, 0, "as"},    {18, 2, "as"}, {19, 0, "at"}, {20, 0, "ba"},  {35, 9, "bp"},
        {36, 0, "ch"},    {37, 4, "cj"}, {38, 1, "dc"}, {47, 10, "ml"}, {38, 0, nullptr},
        {64, 0, "na"},    {48, 0, "ra"}, {63, 0, "rp"}, {65, 0, "rr"},  {0, 11, nullptr},
        {5, -1, nullptr},
    };
    for (const Case& c : cases) {
        // The question marks make a letter that was not written show up in the comparison.
        char first = '?', second = '?';
        const int result = art_anim_letters(c.animation, c.weapon, &first, &second);
        if (c.letters == nullptr) {
            EXPECT_EQ(result, -1) << c.animation << "/" << c.weapon;
            continue;
        }
        ASSERT_EQ(result, 0) << c.animation << "/" << c.weapon;
        EXPECT_EQ(std::string({first, second}), c.letters) << c.animation << "/" << c.weapon;
    }
}

}  // namespace
