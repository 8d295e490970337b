/*
 * Takes the host display through mode changes, drawing, palette updates and presenting, with the
 * host started and shut down around each fixture test. Pixels are written between lock and unlock
 * and checked through a copy of the screen; colours are checked through a copy of the palette. The
 * present count tells whether a picture was really shown, so those tests first present once to
 * settle the new mode and then compare against that count. The pixel conversion is tested alone,
 * on plain arrays.
 */
#include "platform/host/host_display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/host/host_process.h"

namespace {

class HostDisplay : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(host_start()); }
    void TearDown() override {
        // Done here rather than in the test that turns the manual clock on, so that it also
        // happens when that test stops early.
        host_clock_set_manual(false);
        host_shutdown();
    }
};

// 256 entries of three bytes each make 768; entry n starts at byte n * 3.
std::vector<uint8_t> palette_of_host() {
    std::vector<uint8_t> rgb(768);
    host_display_get_palette(rgb.data());
    return rgb;
}

// Rows are pitch bytes apart, which need not equal the width. The coordinates are not checked, so
// they must lie inside the current mode. A failed assertion leaves this helper but not the calling
// test.
void draw_pixel(int32_t x, int32_t y, uint8_t colour) {
    int32_t pitch = 0;
    uint8_t* screen = host_display_lock(&pitch);
    ASSERT_NE(screen, nullptr);
    screen[y * pitch + x] = colour;
    host_display_unlock();
}

TEST_F(HostDisplay, FirstModeCreatesWindowWithBlackScreenAndGreyRamp) {
    EXPECT_FALSE(host_display_has_window());
    EXPECT_FALSE(host_display_has_mode());
    int32_t pitch = -1;
    EXPECT_EQ(host_display_lock(&pitch), nullptr);

    ASSERT_TRUE(host_display_set_mode(640, 480));
    EXPECT_TRUE(host_display_has_window());
    EXPECT_EQ(host_display_width(), 640);
    EXPECT_EQ(host_display_height(), 480);
    std::vector<uint8_t> screen = host_display_read_screen();
    // The copy holds width * height bytes with no padding between rows, whatever the pitch.
    ASSERT_EQ(screen.size(), 640u * 480u);
    EXPECT_EQ(screen, std::vector<uint8_t>(640 * 480, 0));
    std::vector<uint8_t> rgb = palette_of_host();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(rgb[i * 3], i);
        EXPECT_EQ(rgb[i * 3 + 2], i);
    }
}

TEST_F(HostDisplay, ModeSwitchAndReleaseKeepTheWindow) {
    ASSERT_TRUE(host_display_set_mode(640, 480));
    // Marks the last pixel so that the all-black check after the switch has something to catch.
    draw_pixel(639, 479, 7);
    ASSERT_TRUE(host_display_set_mode(800, 600));
    EXPECT_EQ(host_display_width(), 800);
    EXPECT_EQ(host_display_read_screen(), std::vector<uint8_t>(800 * 600, 0));
    host_display_release();
    EXPECT_FALSE(host_display_has_mode());
    EXPECT_TRUE(host_display_has_window());
    EXPECT_TRUE(host_display_read_screen().empty());
    ASSERT_TRUE(host_display_set_mode(320, 200));
    draw_pixel(319, 199, 9);
    // Row 199, column 319 is index 199 * 320 + 319 = 63999, the last byte of the screen.
    EXPECT_EQ(host_display_read_screen()[320 * 200 - 1], 9);
}

TEST_F(HostDisplay, RefusesSizesOutOfRange) {
    const int32_t sizes[][2] = {{0, 480}, {640, 0}, {-640, 480}, {640, -1}, {1 << 20, 480}};
    for (const auto& size : sizes) {
        EXPECT_FALSE(host_display_set_mode(size[0], size[1])) << size[0] << "x" << size[1];
        EXPECT_FALSE(host_display_has_mode());
    }
}

TEST_F(HostDisplay, PaletteSetWholeAndByRangeReadsBack) {
    ASSERT_TRUE(host_display_set_mode(64, 64));
    std::vector<uint8_t> whole(768);
    // Neighbouring bytes differ (255, 254, 253 and so on), so a shifted entry or swapped
    // components would show up.
    for (int i = 0; i < 768; ++i) whole[i] = static_cast<uint8_t>(255 - i % 256);
    host_display_set_palette(whole.data());
    EXPECT_EQ(palette_of_host(), whole);

    const uint8_t two[6] = {1, 2, 3, 4, 5, 6};
    // Entry 10 starts at byte 30, so two entries replace bytes 30 to 35.
    host_display_set_palette_range(two, 10, 2);
    std::vector<uint8_t> expected = whole;
    std::copy(two, two + 6, expected.begin() + 30);
    EXPECT_EQ(palette_of_host(), expected);

    // Entries beyond either end of the palette are ignored.
    const uint8_t four[12] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    // Colours 0 and 1 land in entries 254 and 255; the other two fall off the end.
    host_display_set_palette_range(four, 254, 4);
    // Clipping at the front must skip source colours too: entries 0 and 1 get colours 2 and 3,
    // bytes 17 to 22.
    host_display_set_palette_range(four, -2, 4);
    std::copy(four, four + 6, expected.begin() + 254 * 3);
    std::copy(four + 6, four + 12, expected.begin());
    EXPECT_EQ(palette_of_host(), expected);
    // At these extreme starts, adding the count or negating the start would overflow 32 bits; the
    // call must still change nothing.
    host_display_set_palette_range(four, 2147483647, 4);
    host_display_set_palette_range(four, -2147483647 - 1, 4);
    EXPECT_EQ(palette_of_host(), expected);
}

TEST_F(HostDisplay, ShowsOnPaletteChangePumpAndWaitNotPerDrawing) {
    ASSERT_TRUE(host_display_set_mode(32, 16));
    host_display_present();  // the new mode's first picture
    uint32_t start = host_display_present_count();

    // Ten changed pixels cost no picture by themselves; the next present shows them together, and
    // a second present finds nothing new.
    for (int i = 0; i < 10; ++i) draw_pixel(i, 0, 3);
    EXPECT_EQ(host_display_present_count(), start);
    host_display_present();
    EXPECT_EQ(host_display_present_count(), start + 1);
    host_display_present();
    EXPECT_EQ(host_display_present_count(), start + 1);

    const uint8_t red[3] = {255, 0, 0};
    // The pixels drawn above use entry 3, so changing it shows a picture at once, without a
    // present call.
    host_display_set_palette_range(red, 3, 1);
    EXPECT_EQ(host_display_present_count(), start + 2);

    host_clock_set_manual(true);
    draw_pixel(0, 1, 3);
    // The pending pixel is shown from inside the delay.
    host_delay(5);
    EXPECT_EQ(host_display_present_count(), start + 3);
}

// Drawing that leaves the picture as it was, and colours set to what they
// are, show nothing; a window that lost its picture shows it again.
TEST_F(HostDisplay, AnUnchangedPictureIsNotShownAgain) {
    ASSERT_TRUE(host_display_set_mode(32, 16));
    draw_pixel(1, 1, 7);
    host_display_present();
    const uint32_t start = host_display_present_count();
    draw_pixel(1, 1, 7);
    host_display_present();
    EXPECT_EQ(host_display_present_count(), start) << "the same pixel again";
    uint8_t colours[768];
    host_display_get_palette(colours);
    host_display_set_palette(colours);
    // Byte 30 is entry 10, so these five entries receive the colours they already have.
    host_display_set_palette_range(colours + 30, 10, 5);
    EXPECT_EQ(host_display_present_count(), start) << "the same colours again";
    const uint8_t red[3] = {255, 0, 0};
    // The screen holds just the values 0 and 7, so a new colour for entry 200 alters nothing
    // visible.
    host_display_set_palette_range(red, 200, 1);
    EXPECT_EQ(host_display_present_count(), start) << "a colour no pixel shows";
    host_display_set_palette_range(red, 7, 1);
    EXPECT_EQ(host_display_present_count(), start + 1) << "a colour the picture shows";
    // Makes the next present count although neither pixels nor colours changed.
    host_display_show_again();
    host_display_present();
    EXPECT_EQ(host_display_present_count(), start + 2);
    draw_pixel(1, 1, 8);
    host_display_present();
    EXPECT_EQ(host_display_present_count(), start + 3);
}

TEST(HostDisplayConvert, MapsEveryPixelThroughThePalette) {
    uint32_t palette[256];
    // Entry i repeats i in the three low bytes under a fixed 0xFF: entry 7 is 0xFF070707.
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i * 0x010101u;
    // 3 × 2 pixels in rows 4 bytes apart; output rows of 4 words.
    const uint8_t source[8] = {0, 1, 255, 99, 7, 8, 9, 99};
    uint32_t out[8];
    // The marker reveals writes into the fourth word of each output row, which is padding and must
    // stay as it was.
    std::fill(out, out + 8, 0xDEADBEEFu);
    // Both pitches are in bytes: 4 for the source, and 16 for the output, which is four 32-bit
    // words. The 99s are source padding and must not be converted.
    host_display_convert(source, 4, 3, 2, palette, out, 16);
    const uint32_t expected[8] = {0xFF000000u, 0xFF010101u, 0xFFFFFFFFu, 0xDEADBEEFu,
                                  0xFF070707u, 0xFF080808u, 0xFF090909u, 0xDEADBEEFu};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace
