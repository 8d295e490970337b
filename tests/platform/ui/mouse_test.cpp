/*
 * Moves and clicks the mouse on a running 640 by 480 window system, then checks the hotspot, the
 * button flags and the pixels the cursor leaves on the screen. Input arrives either through the
 * host, where host_pump_events must run before mouse_poll, or directly through mouse_apply_motion.
 * One full-screen window of a single colour lies underneath, so a drawn or badly restored pixel
 * stands out.
 */
#include "platform/ui/mouse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/video/color.h"
#include "platform/app/entry.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_display.h"
#include "platform/host/host_input.h"
#include "platform/host/host_process.h"
#include "platform/ui/input.h"
#include "platform/video/video.h"
#include "platform/ui/window_manager.h"
#include "support/window_session.h"

namespace {

// Must differ from the values in kImage, which skips 7, or a drawn pixel could pass for
// background.
constexpr uint8_t kBackground = 7;

// 4 × 3 image, pitch 5 (the fifth column is not part of it), 0 transparent.
constexpr uint8_t kImage[] = {
    1, 2, 0, 3,  99,  //
    4, 0, 5, 6,  99,  //
    0, 8, 9, 10, 99,
};

uint8_t screen_at(int x, int y) {
    return host_display_read_screen()[static_cast<size_t>(y) * host_display_width() + x];
}

// A running window system with one full-screen window of one colour.
class Mouse : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok());
        int32_t window = win_add(0, 0, 640, 480, kBackground, 0);
        ASSERT_NE(window, -1);
        win_refresh(window);
    }
    static Rect position() {
        Rect r{};
        mouse_read_position(&r.x0, &r.y0);
        return r;
    }
    WindowSession session_;
};

TEST_F(Mouse, StartsInTheMiddleWithTheBuiltInCursor) {
    // The hotspot is one pixel right of and below the cursor's top-left corner at (318, 238). Rect
    // edges are inclusive, so 318 to 325 is a cursor 8 pixels wide.
    EXPECT_EQ(position().x0, 319);
    EXPECT_EQ(position().y0, 239);
    Rect cursor;
    mouse_get_cursor_rect(&cursor);
    EXPECT_EQ(cursor.x0, 318);
    EXPECT_EQ(cursor.y0, 238);
    EXPECT_EQ(cursor.x1, 325);
    EXPECT_EQ(cursor.y1, 245);
    EXPECT_TRUE(host_mouse_acquired());
    EXPECT_EQ(screen_at(318, 238), color_rgb555_to_index(0x2108));
    EXPECT_EQ(screen_at(319, 239), color_rgb555_to_index(0x7FFF));
    EXPECT_EQ(screen_at(325, 238), kBackground);  // transparent
    mouse_cursor_off();
    EXPECT_TRUE(mouse_is_hidden());
    EXPECT_EQ(screen_at(318, 238), kBackground);
}

TEST_F(Mouse, ButtonFlagsFollowPressHoldRepeatAndRelease) {
    struct Step {
        uint32_t advance;
        int32_t buttons;
        int32_t flags;
    };
    // The flags describe the change since the previous step. A held button reports a press again
    // once more than 250 ms have passed: 10 + 240 is not enough, one more is. That repeat restarts
    // the wait, so 100 ms later left is only held. A release is reported for one step.
    const Step steps[] = {
        {0, 0, 0},
        {10, kMouseButtonLeft, kMouseLeftPressed},
        {10, kMouseButtonLeft, kMouseLeftHeld},
        {240, kMouseButtonLeft, kMouseLeftHeld},  // 250 ms since the press: not more
        {1, kMouseButtonLeft, kMouseLeftHeld | kMouseLeftPressed},
        {100, kMouseButtonLeft | kMouseButtonRight, kMouseLeftHeld | kMouseRightPressed},
        {10, kMouseButtonRight, kMouseLeftReleased | kMouseRightHeld},
        {10, 0, kMouseRightReleased},
        {10, 0, 0},
        {10, kMouseButtonRight, kMouseRightPressed},
    };
    for (const Step& step : steps) {
        host_clock_advance(step.advance);
        mouse_apply_motion(0, 0, step.buttons);
        EXPECT_EQ(mouse_button_flags(), step.flags) << "buttons " << step.buttons;
    }
}

TEST_F(Mouse, PollReadsTheHostScaledBySensitivity) {
    host_test_inject_mouse_motion(10, -4);
    host_test_inject_mouse_button(1, true);
    host_pump_events();
    mouse_poll();
    EXPECT_EQ(position().x0, 329);
    EXPECT_EQ(position().y0, 235);
    EXPECT_EQ(mouse_button_flags(), kMouseLeftPressed);

    mouse_set_speed_factor(0.5);
    mouse_set_speed_factor(2.0);  // refused
    mouse_set_speed_factor(0.0);  // refused
    host_test_inject_mouse_motion(1, 3);
    host_pump_events();
    mouse_poll();
    // Scaled motion loses its fraction: at 0.5, x moves by 0.5 and stays at 329, while y moves by
    // 1.5 and goes from 235 to 236. Either refused factor would give other positions.
    EXPECT_EQ(position().x0, 329);
    EXPECT_EQ(position().y0, 236);
}

TEST_F(Mouse, HiddenCursorTakesNoInput) {
    mouse_cursor_off();
    host_test_inject_mouse_motion(10, 10);
    host_test_inject_mouse_button(1, true);
    host_pump_events();
    mouse_poll();
    mouse_apply_motion(5, 5, kMouseButtonLeft);
    EXPECT_EQ(position().x0, 319);
    EXPECT_EQ(mouse_button_flags(), 0);
}

TEST_F(Mouse, HotspotStaysOnTheScreen) {
    // The limit applies to the hotspot, not the image, so the cursor may hang over the right and
    // bottom edges. Relative and absolute moves are both limited.
    mouse_apply_motion(5000, 5000, 0);
    EXPECT_EQ(position().x0, 639);
    EXPECT_EQ(position().y0, 479);
    EXPECT_TRUE(mouse_in_rect(639, 479, 639, 479));
    mouse_apply_motion(-5000, -5000, 0);
    EXPECT_EQ(position().x0, 0);
    EXPECT_EQ(position().y0, 0);
    mouse_move_to(700, -3);
    EXPECT_EQ(position().x0, 639);
    EXPECT_EQ(position().y0, 0);
}

TEST_F(Mouse, CursorIsDrawnOverTheWindowsAndLeavesNoTrace) {
    ASSERT_EQ(mouse_set_cursor_image(kImage, 4, 3, 5, 1, 1, 0), 0);
    mouse_cursor_off();
    mouse_move_to(100, 50);
    mouse_cursor_on();
    EXPECT_FALSE(mouse_is_hidden());
    // Top-left of the image at (99, 49).
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint8_t want = kImage[y * 5 + x] == 0 ? kBackground : kImage[y * 5 + x];
            EXPECT_EQ(screen_at(99 + x, 49 + y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(screen_at(103, 49), kBackground);  // the pitch column is not drawn
    // The cursor goes from columns 99 to 102 to columns 119 to 122. The two do not overlap, so the
    // old place must be restored from the window.
    mouse_apply_motion(20, 0, 0);
    EXPECT_EQ(screen_at(99, 49), kBackground);
    EXPECT_EQ(screen_at(119, 49), 1);
    mouse_cursor_off();
    EXPECT_TRUE(mouse_is_hidden());
    EXPECT_EQ(screen_at(119, 49), kBackground);
}

TEST_F(Mouse, CursorAtTheEdgeIsClipped) {
    ASSERT_EQ(mouse_set_cursor_image(kImage, 4, 3, 5, 0, 0, 0), 0);
    mouse_cursor_off();
    // With the hotspot at (0, 0), only the first two pixels of the image's top row fit on the
    // screen.
    mouse_move_to(638, 479);
    mouse_cursor_on();
    EXPECT_EQ(screen_at(638, 479), 1);
    EXPECT_EQ(screen_at(639, 479), 2);
    EXPECT_EQ(screen_at(637, 479), kBackground);
}

TEST_F(Mouse, ChangingTheImageKeepsTheHotspot) {
    mouse_move_to(200, 100);
    ASSERT_EQ(mouse_set_cursor_image(kImage, 4, 3, 5, 3, 2, 0), 0);
    EXPECT_EQ(position().x0, 200);
    EXPECT_EQ(position().y0, 100);
    Rect cursor;
    mouse_get_cursor_rect(&cursor);
    // The image moves around the fixed hotspot: 200 - 3 and 100 - 2 give the top-left corner, and
    // (200, 100) is the last pixel covered. The overlap checks below touch exactly that pixel,
    // then miss it by one.
    EXPECT_EQ(cursor.x0, 197);
    EXPECT_EQ(cursor.y0, 98);
    EXPECT_TRUE(mouse_cursor_overlaps_rect(200, 100, 300, 300));
    EXPECT_FALSE(mouse_cursor_overlaps_rect(201, 101, 300, 300));
    EXPECT_TRUE(mouse_in_rect(200, 100, 200, 100));
    EXPECT_FALSE(mouse_in_rect(201, 100, 300, 100));
    ASSERT_EQ(mouse_set_cursor_image(nullptr, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(position().x0, 200);
    EXPECT_EQ(position().y0, 100);
}

TEST_F(Mouse, RawReadAddsUnscaledMotionWithoutMovingTheCursor) {
    mouse_set_speed_factor(0.5);
    host_test_inject_mouse_motion(6, -2);
    host_test_inject_mouse_button(2, true);
    host_pump_events();
    int32_t x = 0, y = 0, buttons = 0;
    mouse_read_raw(&x, &y, &buttons);
    // Raw motion is added to the cursor's top-left corner, not to the hotspot at (319, 239). The
    // factor of 0.5 is ignored; scaled, x would be 321.
    EXPECT_EQ(x, 318 + 6);
    EXPECT_EQ(y, 238 - 2);
    EXPECT_EQ(buttons, kMouseButtonRight);
    EXPECT_EQ(position().x0, 319);
}

TEST(MouseUnusable, AnswersFalseBeforeStart) {
    // No window session runs here, hence no fixture. Even a rectangle far larger than the screen
    // must not match.
    EXPECT_FALSE(mouse_in_rect(-10000, -10000, 10000, 10000));
    EXPECT_FALSE(mouse_cursor_overlaps_rect(-10000, -10000, 10000, 10000));
    mouse_cursor_on();
    EXPECT_TRUE(mouse_is_hidden());
}

}  // namespace
