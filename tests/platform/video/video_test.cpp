/*
 * Checks the video layer against the host display that stands behind it, by reading back the
 * host's pixels, palette and present count. The fixture starts the host and marks the application
 * active, then each test picks a mode, either through the mode table or directly by size. Drawing
 * goes through the 8-bit blit and clear procedures, called by name or through the procedure table.
 * Palettes go in with components from 0 to 63 and arrive at the host multiplied by four.
 */
#include "platform/video/video.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/video/color.h"
#include "platform/app/entry.h"
#include "platform/host/host_display.h"
#include "platform/host/host_process.h"
#include "writers/color_pal_writer.h"
#include "writers/sample_data.h"
#include "support/temp_folder.h"

namespace {

class Video : public ::testing::Test {
  protected:
    // The application must be active before a test draws, because blits and clears do nothing
    // while it is inactive.
    void SetUp() override {
        ASSERT_TRUE(host_start());
        platform_set_app_active(true);
    }
    // Shut down in reverse order of dependence: colours and video go first, while the host they
    // use is still running.
    void TearDown() override {
        color_exit();
        video_release();
        host_shutdown();
        platform_set_app_active(false);
    }
};

// 256 entries of three components each, so entry n starts at offset n * 3.
std::vector<uint8_t> host_palette() {
    std::vector<uint8_t> rgb(768);
    host_display_get_palette(rgb.data());
    return rgb;
}

// Rows are packed at the host's current width. The point must lie on the screen, since the index
// is not checked.
uint8_t screen_at(int x, int y) {
    return host_display_read_screen()[static_cast<size_t>(y) * host_display_width() + x];
}

// This test does without the fixture, so no host is started for it. The unsupported modes still
// have to answer, and do so with -1.
TEST(VideoModes, TableOfTwelveWithFiveUnsupported) {
    // The position in this table is the mode number used elsewhere, so mode 1 is 640x480.
    const int32_t sizes[kVideoModeCount][2] = {{320, 200},  {640, 480},  {640, 240},  {320, 400},
                                               {640, 200},  {640, 400},  {800, 300},  {800, 600},
                                               {1024, 384}, {1024, 768}, {1280, 512}, {1280, 1024}};
    for (int32_t i = 0; i < kVideoModeCount; ++i) {
        const VideoMode* mode = video_mode(i);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->width, sizes[i][0]);
        EXPECT_EQ(mode->height, sizes[i][1]);
    }
    for (int32_t i : {2, 4, 6, 8, 10}) EXPECT_EQ(video_mode(i)->start(), -1) << i;
    EXPECT_EQ(video_mode(-1), nullptr);
    EXPECT_EQ(video_mode(kVideoModeCount), nullptr);
}

TEST_F(Video, ModeOneCreatesTheWindowAndScreenProcedures) {
    ASSERT_EQ(video_mode(1)->start(), 0);
    EXPECT_TRUE(host_display_has_window());
    const Rect& screen = video_screen_rect();
    // The screen rectangle is inclusive, so its right edge is the width less one.
    EXPECT_EQ(screen.x1, 639);
    EXPECT_EQ(screen.y1, 479);
    const VideoScreenProcs& procs = video_screen_procs();
    EXPECT_EQ(procs.window_blit, video_blit_8);
    EXPECT_EQ(procs.cursor_blit, video_blit_8);
    // A mode may leave this procedure null, so whoever calls it has to test it first.
    EXPECT_EQ(procs.cursor_blit_trans, nullptr);
    EXPECT_EQ(procs.clear, video_clear_8);
    EXPECT_EQ(host_palette()[3 * 200], 200) << "a new mode starts with a grey ramp";
    EXPECT_EQ(video_start(640, 480, 16), -1);
}

TEST_F(Video, PaletteGoesToTheHostShiftedAndSurvivesAModeSwitch) {
    ASSERT_EQ(video_start(640, 480, 8), 0);
    std::vector<uint8_t> six(768);
    // The values stay within 0 to 63, so the shift by two below cannot overflow a byte: 63 becomes
    // 252.
    for (int i = 0; i < 768; ++i) six[i] = static_cast<uint8_t>((i * 7) % 64);
    video_set_palette(six.data());
    std::vector<uint8_t> shifted(768);
    for (int i = 0; i < 768; ++i) shifted[i] = static_cast<uint8_t>(six[i] << 2);
    EXPECT_EQ(host_palette(), shifted);

    // Entries 254 and 255 fill offsets 762 to 767, the very end of the table, while the entries
    // before them must keep their colours.
    const uint8_t two[6] = {63, 0, 1, 2, 3, 4};
    video_set_palette_range(two, 254, 2);
    for (int i = 0; i < 6; ++i) shifted[254 * 3 + i] = static_cast<uint8_t>(two[i] << 2);
    EXPECT_EQ(host_palette(), shifted);

    // A switch from a running mode carries the palette over, unlike the first mode, which starts
    // with the grey ramp.
    ASSERT_EQ(video_start(800, 600, 8), 0);
    EXPECT_EQ(video_screen_rect().x1, 799);
    EXPECT_EQ(host_palette(), shifted);
}

TEST_F(Video, FailedSwitchKeepsTheOldModeAlive) {
    ASSERT_EQ(video_start(320, 200, 8), 0);
    const uint8_t red[3] = {63, 0, 0};
    video_set_palette_range(red, 5, 1);
    // An impossible size must be refused before the running mode is given up. The checks below
    // look at the host's mode, its size, the palette and finally at drawing.
    EXPECT_EQ(video_start(0, 0, 8), -1);
    EXPECT_TRUE(host_display_has_mode());
    EXPECT_EQ(host_display_width(), 320);
    EXPECT_EQ(video_screen_rect().x1, 319);
    EXPECT_EQ(host_palette()[15], 252);
    const uint8_t pixel = 5;
    // The bottom right pixel is the last valid position, so this also shows that the screen limits
    // are still those of 320x200.
    EXPECT_EQ(video_screen_procs().window_blit(&pixel, 1, 1, 0, 0, 1, 1, 319, 199), 0);
    EXPECT_EQ(screen_at(319, 199), 5);
}

TEST_F(Video, BlitCopiesTheSourceBlockAndClipsToTheScreen) {
    ASSERT_EQ(video_start(320, 200, 8), 0);
    // 4 × 3 source with pitch 5; the block (1, 1)-(3, 2) goes to (10, 20).
    const uint8_t source[15] = {1, 2, 3, 4, 0, 5, 6, 7, 8, 0, 9, 10, 11, 12, 0};
    // After the pitch and source height come the block's corner, its size and the target position.
    // Source (1,1) is offset 1 * 5 + 1 = 6, whose value 6 must arrive at (10,20).
    EXPECT_EQ(video_blit_8(source, 5, 3, 1, 1, 3, 2, 10, 20), 0);
    EXPECT_EQ(screen_at(10, 20), 6);
    EXPECT_EQ(screen_at(12, 20), 8);
    EXPECT_EQ(screen_at(10, 21), 10);
    EXPECT_EQ(screen_at(12, 21), 12);
    EXPECT_EQ(screen_at(13, 21), 0);

    // Blocks over the edges: only their parts on the screen are drawn.
    EXPECT_EQ(video_blit_8(source, 5, 3, 0, 0, 4, 3, -2, -1), 0);
    EXPECT_EQ(screen_at(0, 0), 7);
    EXPECT_EQ(screen_at(1, 1), 12);
    EXPECT_EQ(video_blit_8(source, 5, 3, 0, 0, 4, 3, 318, 198), 0);
    EXPECT_EQ(screen_at(318, 198), 1);
    EXPECT_EQ(screen_at(319, 199), 6);
    // A block that misses the screen altogether still counts as success.
    EXPECT_EQ(video_blit_8(source, 5, 3, 0, 0, 4, 3, 2000, -2000), 0);

    video_clear_screen();
    EXPECT_EQ(host_display_read_screen(), std::vector<uint8_t>(320 * 200, 0));
}

TEST_F(Video, NothingIsDrawnWhileInactive) {
    ASSERT_EQ(video_start(320, 200, 8), 0);
    const uint8_t source[4] = {9, 9, 9, 9};
    video_blit_8(source, 2, 2, 0, 0, 2, 2, 0, 0);
    platform_set_app_active(false);
    // Read before the inactive calls, so the comparison at the end would also notice a present
    // caused by one of them.
    uint32_t presents = host_display_present_count();
    EXPECT_EQ(video_blit_8(source, 2, 2, 0, 0, 2, 2, 5, 5), 0);
    video_clear_8();
    platform_set_app_active(true);
    EXPECT_EQ(screen_at(5, 5), 0);
    // The 9 from the first blit shows that the clear was ignored as well.
    EXPECT_EQ(screen_at(0, 0), 9);
    host_display_present();
    EXPECT_EQ(host_display_present_count(), presents + 1) << "only the first blit is shown";
}

TEST_F(Video, BlitAfterReleaseDrawsNothing) {
    ASSERT_EQ(video_start(320, 200, 8), 0);
    video_release();
    const uint8_t pixel = 1;
    // The procedure table stays callable after the release. The blit reports -1 instead of
    // touching a screen that is gone, and the clear below simply has to return.
    EXPECT_EQ(video_screen_procs().window_blit(&pixel, 1, 1, 0, 0, 1, 1, 0, 0), -1);
    video_clear_screen();
}

// Mode 1, the sample "color.pal", a picture blitted: the host holds exactly
// the picture's pixels and the palette.
TEST_F(Video, SampleColourTableAndPictureReachTheHost) {
    TempFolder folder;
    const std::filesystem::path& root = folder.path();
    ASSERT_TRUE(sample_data_write_step("10-color-pal", root));
    ASSERT_EQ(video_mode(1)->start(), 0);
    ASSERT_TRUE(color_read_table_file((root / "data" / "color.pal").c_str()));
    // With a gamma of 1.0 the palette passes unchanged, which lets the expected one below be the
    // sample palette with only the shift applied.
    color_apply_gamma(1.0);
    color_set_palette(color_loaded_palette());

    // Eight pixels share a value and each row starts one higher, so a row that is shifted or
    // repeated no longer matches. At (639,479) the value is (79 + 479) % 256 = 46.
    std::vector<uint8_t> picture(640 * 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x)
            picture[y * 640 + x] = static_cast<uint8_t>((x / 8 + y) % 256);
    }
    ASSERT_EQ(video_screen_procs().window_blit(picture.data(), 640, 480, 0, 0, 640, 480, 0, 0), 0);
    EXPECT_EQ(host_display_read_screen(), picture);

    std::vector<uint8_t> expected = color_pal_sample_palette();
    for (uint8_t& component : expected) component = static_cast<uint8_t>(component << 2);
    EXPECT_EQ(host_palette(), expected);
    EXPECT_EQ(host_palette()[255 * 3], 252);
}

}  // namespace
