#include "platform/video/palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/app/entry.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_display.h"
#include "platform/host/host_process.h"
#include "platform/video/color.h"
#include "platform/video/video.h"
#include "support/debug_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A display of its own; every test leaves the palette module's hooks, the
// clock and the measured step count as it found them.
class Palette : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host_start());
        platform_set_app_active(true);
        ASSERT_EQ(video_start(320, 200, 8), 0);
        color_apply_gamma(1.0);
        steps_before_ = palette_fade_steps();
    }
    void TearDown() override {
        palette_test_set_fade_steps(steps_before_);
        palette_test_set_fade_steps(0);
        color_exit();
        palette_set_sound_hooks({});
        host_clock_set_manual(false);
        video_release();
        host_shutdown();
        platform_set_app_active(false);
    }
    static Bytes host_palette() {
        Bytes rgb(768);
        host_display_get_palette(rgb.data());
        return rgb;
    }
    static Bytes shifted(const uint8_t* six) {
        Bytes out(six, six + 768);
        for (uint8_t& component : out) component = static_cast<uint8_t>(component << 2);
        return out;
    }
    int32_t steps_before_ = 0;
};

std::vector<Bytes> g_seen;
void record_palette() {
    Bytes seen(768);
    host_display_get_palette(seen.data());
    g_seen.push_back(seen);
}

// Whether colour cycling was on at each step of a fade.
std::vector<bool> g_cycling_seen;
void record_cycling() {
    g_cycling_seen.push_back(cycle_is_enabled());
}

TEST_F(Palette, InitMeasuresTheFadeSpeedOnTheClock) {
    host_clock_set_manual(true);
    DebugCapture capture;
    palette_init();
    EXPECT_EQ(palette_fade_steps(), 913) << "no time measured counts as 46 ms";
    EXPECT_TRUE(capture.contains("Fade steps are 913"));

    // 60 palette updates taking 42 ms: 1000 steps (the sound layer's idle
    // procedure stands in for the time).
    palette_set_sound_hooks({[] { return true; }, [] { host_clock_advance(42); }});
    palette_init();
    EXPECT_EQ(palette_fade_steps(), 1000);
}

TEST_F(Palette, FadesPauseCyclingAndStartWhereTheLastChangeLeftOff) {
    // A short fade keeps the test quick; what is checked does not depend on it.
    palette_test_set_fade_steps(16);
    palette_init();
    Bytes grey(768, 32);

    // Colour cycling is off during a fade and back as it was afterwards.
    const bool cycling_before = cycle_is_enabled();
    cycle_enable();
    g_cycling_seen.clear();
    color_set_fade_idle_proc(record_cycling);
    palette_fade(palette_black());
    EXPECT_EQ(host_palette(), shifted(palette_black()));
    ASSERT_FALSE(g_cycling_seen.empty());
    EXPECT_FALSE(g_cycling_seen[0]);
    EXPECT_TRUE(cycle_is_enabled());
    cycle_disable();
    palette_fade(grey.data());
    EXPECT_FALSE(cycle_is_enabled()) << "cycling that was off stays off";
    if (cycling_before) cycle_enable();
    EXPECT_EQ(host_palette(), shifted(grey.data()));

    // A range switch shows at once and changes where the next fade starts.
    palette_switch(palette_black());
    palette_switch_range(palette_white(), 0, 1);
    EXPECT_EQ(host_palette()[3], 252);
    EXPECT_EQ(host_palette()[6], 0);
    g_seen.clear();
    color_set_fade_idle_proc(record_palette);
    palette_fade(palette_white());
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0][3], 252) << "the fade starts from the switched range";
    EXPECT_EQ(g_seen[0][6], 0);
    const size_t seen = g_seen.size();
    color_fade_palette(palette_black(), palette_white(), 10);
    EXPECT_EQ(g_seen.size(), seen) << "the fade clears the idle procedure afterwards";
}

}  // namespace
