/*
 * Builds overlapping windows and compares the screen or a window's own buffer with what stacking,
 * placement, colour and drawing rules should give. Stacking tests paint once with refresh_all,
 * then rely on each window call to repaint what it covers or uncovers, and expect_topmost_owners
 * judges the result pixel by pixel. One test swaps in counting blit functions to see how a redraw
 * reaches the screen. Drawing tests read the buffer directly, indexed as row times window width
 * plus column.
 */
#include "platform/ui/window_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/video/color.h"
#include "platform/video/draw.h"
#include "platform/text/font_manager.h"
#include "platform/host/host_display.h"
#include "platform/ui/mouse.h"
#include "platform/video/video.h"
#include "platform/ui/window.h"
#include "support/window_session.h"

namespace {

class Windows : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    // Lives as long as one test, so window numbers start from 1 again in the next.
    WindowSession session_;
};

struct Expected {
    int32_t id;
    uint8_t colour;
};

// Every screen pixel outside the cursor shows the colour of the topmost
// visible window holding it (order bottom to top), window 0 the screen colour.
void expect_topmost_owners(const std::vector<Expected>& order) {
    // Takes one copy of the screen, then finds each pixel's expected colour by walking the list
    // from the bottom, so the last window holding the pixel wins. Hidden windows must be left out
    // of the list by the caller, since their visibility is not looked up.
    std::vector<uint8_t> screen = WindowSession::screen();
    Rect cursor;
    mouse_get_cursor_rect(&cursor);
    bool cursor_shown = !mouse_is_hidden();
    int32_t wrong = 0;
    for (int32_t y = 0; y < 480; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            if (cursor_shown && x >= cursor.x0 && x <= cursor.x1 && y >= cursor.y0 &&
                y <= cursor.y1) {
                continue;
            }
            uint8_t want = 0;
            for (const Expected& e : order) {
                Rect r;
                // A failed ASSERT leaves this helper only; the calling test carries on.
                ASSERT_EQ(win_get_rect(e.id, &r), 0);
                if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) want = e.colour;
            }
            // Mismatches are counted to the end, but only the first four are printed.
            if (screen[static_cast<size_t>(y) * 640 + x] != want && ++wrong < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is "
                              << int(screen[static_cast<size_t>(y) * 640 + x]) << " not "
                              << int(want);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

void refresh_all() {
    Rect all{0, 0, 639, 479};
    win_refresh_screen_rect(&all);
}

TEST_F(Windows, StartBringsUpTheScreenWindowFontAndCursor) {
    EXPECT_TRUE(win_initialised());
    EXPECT_EQ(win_get_width(0), 640);
    EXPECT_EQ(win_get_height(0), 480);
    // Window 0 stands for the screen and has no buffer of its own.
    EXPECT_EQ(win_get_buf(0), nullptr);
    EXPECT_EQ(window_get_width(), 640);
    EXPECT_EQ(window_get_height(), 480);
    EXPECT_EQ(font_get_current(), 100);
    EXPECT_GT(font_line_height(), 0);
    EXPECT_EQ(win_at_point(5, 5), 0);
    EXPECT_FALSE(mouse_is_hidden());
}

TEST_F(Windows, FortyNineWindowsAtMostAndIdsAreReused) {
    std::vector<int32_t> ids;
    // Window 0 already exists, so new ids run from 1 to 49 and a fiftieth call fails until one is
    // removed.
    for (int i = 0; i < 49; ++i) ids.push_back(win_add(i, i, 10, 10, 5, 0));
    for (int i = 0; i < 49; ++i) EXPECT_EQ(ids[i], i + 1);
    EXPECT_EQ(win_add(0, 0, 10, 10, 5, 0), -1);
    win_remove(3);
    EXPECT_EQ(win_get_buf(3), nullptr);
    EXPECT_EQ(win_add(0, 0, 10, 10, 5, 0), 3);
}

TEST_F(Windows, SizesOutsideTheScreenOrEmptyAreRefused) {
    EXPECT_EQ(win_add(0, 0, 641, 10, 5, 0), -1);
    EXPECT_EQ(win_add(0, 0, 10, 481, 5, 0), -1);
    EXPECT_EQ(win_add(0, 0, 0, 10, 5, 0), -1);
    EXPECT_EQ(win_add(0, 0, 10, -1, 5, 0), -1);
    // A window of exactly the screen's size is allowed, and id 1 shows that the refused calls used
    // up no number.
    EXPECT_EQ(win_add(0, 0, 640, 480, 5, 0), 1);
}

TEST_F(Windows, PositionsAreKeptOnTheScreenAndAligned) {
    struct Case {
        int32_t x, y, width, flags, want_x, want_y;
    };
    // Flag 0x100 puts x on the nearest multiple of 4: 5 becomes 4, 6 becomes 8. The result must
    // still fit: x 635 with width 10 is first limited to 630, and since 632 would end at column
    // 641, 628 is expected. Without the flag, 13 stays 13.
    const Case cases[] = {
        {6, 0, 10, 0x100, 8, 0},       {5, 0, 10, 0x100, 4, 0}, {4, 0, 10, 0x100, 4, 0},
        {7, 0, 10, 0x100, 8, 0},       {-20, -30, 10, 0, 0, 0}, {635, 475, 10, 0, 630, 470},
        {635, 10, 10, 0x100, 628, 10}, {13, 13, 10, 0, 13, 13},
    };
    for (const Case& c : cases) {
        int32_t id = win_add(c.x, c.y, c.width, 10, 5, c.flags);
        ASSERT_GT(id, 0);
        Rect r;
        ASSERT_EQ(win_get_rect(id, &r), 0);
        EXPECT_EQ(r.x0, c.want_x) << c.x << " flags " << c.flags;
        EXPECT_EQ(r.y0, c.want_y) << c.y;
        EXPECT_EQ(r.x1, r.x0 + c.width - 1);
        win_move(id, c.x, c.y);
        ASSERT_EQ(win_get_rect(id, &r), 0);
        EXPECT_EQ(r.x0, c.want_x) << "moved to " << c.x;
        win_remove(id);
    }
}

TEST_F(Windows, EachPixelShowsItsTopmostWindow) {
    int32_t a = win_add(50, 50, 200, 150, 10, 0);
    int32_t b = win_add(150, 100, 200, 150, 20, 0);
    int32_t top = win_add(100, 80, 100, 300, 30, kWindowOnTop);
    int32_t hidden = win_add(0, 0, 300, 300, 40, kWindowHidden);
    int32_t later = win_add(300, 200, 100, 100, 50, 0);
    // The only full repaint in this test. From here on, raising, hiding, removing and moving must
    // each bring the screen up to date themselves. The window added last is still expected below
    // the on-top one.
    refresh_all();
    expect_topmost_owners({{0, 0}, {a, 10}, {b, 20}, {later, 50}, {top, 30}});

    // Raising a normal window leaves it below the on-top one.
    win_show_and_raise(a);
    expect_topmost_owners({{0, 0}, {b, 20}, {later, 50}, {a, 10}, {top, 30}});

    // Showing the hidden window raises it below the on-top one too.
    win_show_and_raise(hidden);
    expect_topmost_owners({{0, 0}, {b, 20}, {later, 50}, {a, 10}, {hidden, 40}, {top, 30}});

    win_set_hidden(top);
    expect_topmost_owners({{0, 0}, {b, 20}, {later, 50}, {a, 10}, {hidden, 40}});

    win_remove(hidden);
    expect_topmost_owners({{0, 0}, {b, 20}, {later, 50}, {a, 10}});

    win_move(b, 400, 300);
    expect_topmost_owners({{0, 0}, {b, 20}, {later, 50}, {a, 10}});
}

TEST_F(Windows, WindowsThatDoNotMoveUpAreShownInPlace) {
    int32_t fixed = win_add(10, 10, 100, 100, 10, kWindowDontMoveTop | kWindowHidden);
    int32_t above = win_add(60, 60, 100, 100, 20, 0);
    refresh_all();
    expect_topmost_owners({{0, 0}, {above, 20}});
    // Showing this window makes it visible but leaves its place in the order, so the shared area
    // from 60 to 109 still belongs to the other. A second call changes nothing.
    win_show_and_raise(fixed);
    expect_topmost_owners({{0, 0}, {fixed, 10}, {above, 20}});
    win_show_and_raise(fixed);
    expect_topmost_owners({{0, 0}, {fixed, 10}, {above, 20}});
}

// Counts screen writes per pixel and remembers the order of cursor and window blits.
struct BlitLog {
    std::vector<int> writes = std::vector<int>(640 * 480, 0);
    int window_blits_after_cursor = 0;
    int cursor_blits = 0;
};
// The blit functions are plain function pointers with no room for context, so the log and the real
// functions are reached through globals. g_log is valid only while the counting functions are
// installed.
BlitLog* g_log = nullptr;
VideoScreenProcs g_saved_procs;

int32_t counting_window_blit(const uint8_t* source, int32_t pitch, int32_t source_height,
                             int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx,
                             int32_t dy) {
    // Counts destination pixels without a range check, so it relies on the blit being clipped to
    // the screen beforehand. The real blit then runs, keeping the screen contents right.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) ++g_log->writes[(dy + y) * 640 + dx + x];
    }
    if (g_log->cursor_blits > 0) ++g_log->window_blits_after_cursor;
    return g_saved_procs.window_blit(source, pitch, source_height, sx, sy, width, height, dx, dy);
}

int32_t counting_cursor_blit(const uint8_t* source, int32_t pitch, int32_t source_height,
                             int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx,
                             int32_t dy) {
    ++g_log->cursor_blits;
    return g_saved_procs.cursor_blit(source, pitch, source_height, sx, sy, width, height, dx, dy);
}

TEST_F(Windows, ARedrawWritesEveryPixelOnceAndTheCursorLast) {
    win_add(50, 50, 300, 200, 10, 0);
    win_add(200, 150, 300, 200, 20, 0);
    win_add(250, 100, 50, 300, 30, kWindowOnTop);
    mouse_move_to(260, 170);  // over all three windows
    mouse_cursor_on();
    BlitLog log;
    g_log = &log;
    g_saved_procs = video_screen_procs();
    VideoScreenProcs counting = g_saved_procs;
    counting.window_blit = counting_window_blit;
    counting.cursor_blit = counting_cursor_blit;
    video_set_screen_procs(counting);
    refresh_all();
    // The real functions go back before the checks, because a failing ASSERT_EQ returns from the
    // test at once and would leave g_log pointing at a dead local.
    video_set_screen_procs(g_saved_procs);
    g_log = nullptr;

    Rect cursor;
    mouse_get_cursor_rect(&cursor);
    for (int32_t y = 0; y < 480; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            // Window blits must skip the cursor's rectangle: its pixels reach the screen in the
            // single cursor blit, already combined with the windows below. Elsewhere, exactly one
            // write means no window is painted and then painted over.
            bool under = x >= cursor.x0 && x <= cursor.x1 && y >= cursor.y0 && y <= cursor.y1;
            ASSERT_EQ(log.writes[y * 640 + x], under ? 0 : 1) << x << "," << y;
        }
    }
    EXPECT_EQ(log.cursor_blits, 1);
    EXPECT_EQ(log.window_blits_after_cursor, 0);
    // The cursor is composed over the windows under it.
    int32_t hx = 0;
    int32_t hy = 0;
    mouse_read_position(&hx, &hy);
    EXPECT_NE(WindowSession::pixel(hx, hy), 30);
    EXPECT_EQ(WindowSession::pixel(cursor.x1 + 1, hy), 30);
}

TEST_F(Windows, DrawingFromCallerCoordinatesStaysInTheBuffer) {
    int32_t id = win_add(10, 10, 10, 8, 0, 0);
    win_draw_line(id, -5, -5, 20, 20, 7);
    const uint8_t* buffer = win_get_buf(id);
    // The line is cut to the 10 by 8 buffer without being shifted: it still passes through (0, 0)
    // to (7, 7).
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(buffer[i * 10 + i], 7) << i;
    EXPECT_EQ(buffer[9], 0);
    win_draw_line(id, 100, 100, 200, 300, 7);
    win_draw_line(id, 0, 7, 9, 7, 9);
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(buffer[70 + x], 9);
    win_fill_rect(id, 8, 6, 100, 100, 11);
    EXPECT_EQ(buffer[6 * 10 + 9], 11);
    EXPECT_EQ(buffer[6 * 10 + 7], 0);
    // No value is checked from here on; these calls only drive coordinates before and beyond the
    // buffer.
    win_fill_rect(id, -1000, -1000, 5, 5, 11);
    win_print_text(id, "text far too wide for this window", 0, 0, 0, 5);
    win_print_text(id, "x", 0, -3, 0, 5);
    win_print_text(id, "x", 0, 0, 100, 5);
    SUCCEED() << "nothing written outside (checked by the address sanitiser)";
}

TEST_F(Windows, ColourWordsSelectSystemColours) {
    EXPECT_EQ(win_resolve_colour(17), 17);
    // The second byte selects a system colour, and higher bits are carried through: 0x10400 keeps
    // its 0x10000. A number with no table entry, such as 0x700, comes back unchanged.
    EXPECT_EQ(win_resolve_colour(0x500), color_rgb555_to_index(0x7C00));
    EXPECT_EQ(win_resolve_colour(0x10400), 0x10000 | color_rgb555_to_index(0x7FEB));
    EXPECT_EQ(win_resolve_colour(0x700), 0x700) << "no seventh system colour";
    int32_t id = win_add(0, 0, 4, 4, kWindowBackgroundColour, 0);
    EXPECT_EQ(win_get_buf(id)[0], color_rgb555_to_index(0x294A));
    // A system colour beyond the table draws nothing in any of the three.
    const std::vector<uint8_t> before(win_get_buf(id), win_get_buf(id) + 16);
    win_fill_rect(id, 0, 0, 4, 4, 0x700);
    win_draw_line(id, 0, 0, 3, 3, 0x700);
    win_draw_line(id, 0, 3, 3, 0, 0x10600);
    window_set_font(0);
    win_print_text(id, "W", 4, 0, 0, 0x700 | kWindowTextCutWidth);
    EXPECT_EQ(std::vector<uint8_t>(win_get_buf(id), win_get_buf(id) + 16), before);
    // A valid colour on the same diagonal does draw, so the unchanged buffer above is due to the
    // colour. Index 5 is row 1, column 1 of the 4-wide window.
    win_draw_line(id, 0, 0, 3, 3, 0x500);
    EXPECT_EQ(win_get_buf(id)[5], color_rgb555_to_index(0x7C00));
}

// A shadowed line at the bottom of a window keeps its shadow inside the
// buffer (the font tests show the shadow's row below the line).
TEST_F(Windows, ShadowedTextAtTheBottomStaysInTheBuffer) {
    window_set_font(0);
    const int32_t line = font_line_height();
    // The window is exactly one text line high, which leaves no row below for the shadow.
    const int32_t id = win_add(0, 0, 40, line, 3, 0);
    win_print_text(id, "HI", 0, 0, 0, 200 | kFontShadow | kWindowTextCutWidth);
    const uint8_t* b = win_get_buf(id);
    int ink = 0;
    // Counts pixels in the text colour itself, so shadow pixels in another colour do not pass for
    // text.
    for (int32_t i = 0; i < 40 * line; ++i) ink += b[i] == 200;
    EXPECT_GT(ink, 0);
}

TEST_F(Windows, FrameHasOutlineAndTwoBevels) {
    int32_t id = win_add(0, 0, 40, 30, 3, 0);
    win_draw_frame(id);
    const uint8_t* b = win_get_buf(id);
    uint8_t light = color_rgb555_to_index(0x3DEF);
    uint8_t dark = color_rgb555_to_index(0x2108);
    EXPECT_EQ(b[0], color_rgb555_to_index(0));
    EXPECT_EQ(b[39], color_rgb555_to_index(0));
    // The outer bevel is light at the top and dark at the bottom, the inner one the reverse. Rows
    // 28 and 24 mirror rows 1 and 5 in a window 30 rows high.
    EXPECT_EQ(b[1 * 40 + 10], light);
    EXPECT_EQ(b[28 * 40 + 10], dark);
    EXPECT_EQ(b[5 * 40 + 10], dark);
    EXPECT_EQ(b[24 * 40 + 10], light);
    EXPECT_EQ(b[15 * 40 + 20], 3) << "the inside stays";
}

TEST_F(Windows, PrintTextFillsDrawsAndCuts) {
    int32_t id = win_add(0, 0, 60, 30, 3, 0);
    uint8_t* b = win_get_buf(id);
    int32_t text_colour = 200;
    window_set_font(0);  // the bitmap font writes the colour as it is
    win_print_text(id, "Hi", 0, 2, 2, text_colour);
    int ink = 0;
    for (int i = 0; i < 60 * 30; ++i) ink += b[i] != 3;
    EXPECT_GT(ink, 0);
    // Too wide without the cut flag: nothing; with it, cut to the window.
    std::vector<uint8_t> before(b, b + 60 * 30);
    win_print_text(id, "WWWWWWWWWWWWWWWWWWWW", 0, 0, 15, text_colour);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 60 * 30), before);
    win_print_text(id, "WWWWWWWWWWWWWWWWWWWW", 0, 0, 15, text_colour | kWindowTextCutWidth);
    EXPECT_NE(std::vector<uint8_t>(b, b + 60 * 30), before);
}

}  // namespace
