/*
 * Drives palette cycling by hand: a test sets the manual clock, runs the background tasks once and
 * reads palette entries back. The fixture first paints the whole palette one grey, so an entry
 * that still reads 7, 7, 7 has not been written. Configuration values are set before cycle_init,
 * because the tests expect that call to act on them. Periods are pinned by running one millisecond
 * before they end and again at the end.
 */
#include "world/cycle.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/ui/input.h"
#include "platform/video/color.h"
#include "world/gconfig.h"

namespace {

using Rgb = std::array<int, 3>;

// Colour cycling over the game configuration, with the manual clock; the
// palette, the configuration and the clock are put back afterwards.
class Cycle : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memcpy(saved_palette_, color_get_palette(), sizeof saved_palette_);
        uint8_t grey[768];
        std::memset(grey, 7, sizeof grey);
        color_set_palette(grey);
        config_init(&game_config);
        host_clock_set_manual(true);
        host_clock_set(1000);
    }
    void TearDown() override {
        // This runs even after a test that has already called cycle_exit, or whose configuration
        // kept the task from being added, so the call has to bear both.
        cycle_exit();
        config_exit(&game_config);
        host_clock_set_manual(false);
        color_set_palette(saved_palette_);
    }
    // Runs the background tasks at time t.
    static void run_at(uint32_t t) {
        host_clock_set(t);
        task_run_all();
    }
    // An entry takes three bytes, red, green and blue, so entry 229 starts at byte 687.
    static Rgb entry(int index) {
        const uint8_t* p = color_get_palette() + index * 3;
        return {p[0], p[1], p[2]};
    }
    // Brings 8-bit components down to the 6-bit range the palette holds: six(43, 131, 27) gives
    // 10, 32, 6, and 255 becomes 63.
    static Rgb six(int r, int g, int b) { return {r >> 2, g >> 2, b >> 2}; }

    uint8_t saved_palette_[768] = {};
};

TEST_F(Cycle, SwitchedOffInTheConfigurationAddsNoTask) {
    config_set_int(&game_config, "system", "color_cycling", 0);
    cycle_init();
    EXPECT_FALSE(cycle_is_enabled());
    for (uint32_t t = 1000; t < 2000; t += 50) run_at(t);
    for (int i = 229; i <= 254; ++i) EXPECT_EQ(entry(i), (Rgb{7, 7, 7})) << i;
}

TEST_F(Cycle, GroupsMoveUpOneEntryPerStep) {
    cycle_init();
    ASSERT_TRUE(cycle_is_enabled());
    run_at(1000);
    // The first step writes every group in table order.
    EXPECT_EQ(entry(229), six(0, 108, 0));
    EXPECT_EQ(entry(232), six(43, 131, 27));
    EXPECT_EQ(entry(248), six(83, 63, 43));
    EXPECT_EQ(entry(238), six(255, 0, 0));
    EXPECT_EQ(entry(243), six(71, 0, 0));
    EXPECT_EQ(entry(233), six(107, 107, 111));
    EXPECT_EQ(entry(255), (Rgb{7, 7, 7})) << "entry 255 is left alone";
    EXPECT_EQ(entry(254), (Rgb{4, 0, 0}));

    run_at(1199);
    EXPECT_EQ(entry(229), six(0, 108, 0)) << "199 ms: group 1 waits";
    EXPECT_EQ(entry(233), six(107, 187, 255)) << "group 5 stepped again at 1199";
    run_at(1200);
    // Entries 229 to 232 form one group: its last colour wraps round to the first entry while the
    // others move up.
    EXPECT_EQ(entry(229), six(43, 131, 27)) << "the fourth colour";
    EXPECT_EQ(entry(230), six(0, 108, 0)) << "the first colour";
    EXPECT_EQ(entry(249), six(83, 63, 43));
    EXPECT_EQ(entry(248), six(51, 43, 35));
}

TEST_F(Cycle, SpeedFactorStretchesEveryPeriod) {
    config_set_int(&game_config, "system", "cycle_speed_factor", 2);
    cycle_init();
    run_at(1000);
    const Rgb first = entry(233);
    run_at(1199);
    EXPECT_EQ(entry(233), first) << "group 5 waits 200 ms";
    run_at(1200);
    EXPECT_NE(entry(233), first);

    cycle_reset();
    run_at(5000);
    const Rgb p0 = entry(254);
    run_at(5065);
    // Factor 2 doubles the pulse's 33 ms, so 5065 is one millisecond too early.
    EXPECT_EQ(entry(254), p0) << "the pulse waits 66 ms";
    run_at(5066);
    EXPECT_NE(entry(254), p0);
    int stored = 0;
    ASSERT_TRUE(config_get_int(&game_config, "system", "cycle_speed_factor", &stored));
    EXPECT_EQ(stored, 2);
}

TEST_F(Cycle, PulseRisesToSixtyThenFalls) {
    cycle_init();
    std::vector<int> reds;
    uint32_t t = 1000;
    // Eighteen steps 33 ms apart: fifteen rise from 4 to 60 in fours, then three fall to 48. The
    // peak is shown for one step.
    for (int i = 0; i < 18; ++i, t += 33) {
        run_at(t);
        reds.push_back(entry(254)[0]);
    }
    const std::vector<int> expected = {4,  8,  12, 16, 20, 24, 28, 32, 36,
                                       40, 44, 48, 52, 56, 60, 56, 52, 48};
    EXPECT_EQ(reds, expected);
}

TEST_F(Cycle, ClockGoingBackwardsStepsEverything) {
    cycle_init();
    run_at(5000);
    const Rgb g1 = entry(229);
    const Rgb g4 = entry(244);
    // The clock drops by a second here, yet both groups step at once instead of waiting for 5000
    // to come round again.
    run_at(4000);
    EXPECT_NE(entry(229), g1);
    EXPECT_NE(entry(244), g4);
}

TEST_F(Cycle, NothingIsWrittenWhileDisabled) {
    cycle_init();
    cycle_disable();
    for (uint32_t t = 1000; t < 2000; t += 50) run_at(t);
    for (int i = 229; i <= 254; ++i) EXPECT_EQ(entry(i), (Rgb{7, 7, 7})) << i;
    cycle_enable();
    // Time spent disabled advances nothing, so the first step after enabling shows the first
    // colour.
    run_at(2000);
    EXPECT_EQ(entry(229), six(0, 108, 0));
}

TEST_F(Cycle, ExitRemovesTheTask) {
    cycle_init();
    cycle_exit();
    EXPECT_FALSE(cycle_is_enabled());
    run_at(1000);
    EXPECT_EQ(entry(229), (Rgb{7, 7, 7}));
}

}  // namespace
