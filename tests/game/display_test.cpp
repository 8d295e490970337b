/*
 * Drives the message monitor of the bar and checks three things: the lines kept in its ring, the
 * place of its view and the pixels drawn in the bar window. Tests that need a running monitor hand
 * a script to over_menu or in_game, which start a session, empty the monitor before the script and
 * check afterwards that the run ended with 0 and no failures. Stored text comes back through
 * GameSession::monitor_lines, with the bullet still in front of a message's first line. The last
 * two tests do without the helpers, because they cover a monitor that was not built or was refused
 * at start-up.
 */
#include "game/display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/intface.h"
#include "game/main.h"
#include "platform/text/font_manager.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "support/game_session.h"

namespace {

// Kept as a char because 149 turns negative where char is signed; stored characters are then
// compared char with char and still match.
constexpr char kBullet = static_cast<char>(149);

// Runs the script over the main menu of a game run (the bar and its monitor
// are built by the start-up); checks that the run ended cleanly.
void over_menu(const std::function<void(GameDriver&)>& script) {
    GameSession session;
    // A failed assertion leaves this helper and not the test that called it, so tests put nothing
    // after the call.
    ASSERT_TRUE(session.ok());
    const int result = session.run_main([&](GameDriver& game) {
        if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
        display_reset();
        script(game);
        // Esc is for the menu, to end the run once the script is done; the polls give it time to
        // be taken.
        game.key(27);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// The same inside a new game's loop, the bar shown.
void in_game(const std::function<void(GameDriver&)>& script) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        // The bar has to be shown before the script runs, since the clicks of DisplayButtons go to
        // places on it.
        intface_show();
        display_reset();
        game.poll(2);
        script(game);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// The selected font is shared with the engine, so the previous one is put back after measuring.
int width_in_font_101(const std::string& text) {
    const int previous = font_get_current();
    font_select(101);
    const int width = font_string_width(text.c_str());
    font_select(previous);
    return width;
}

TEST(DisplayPrint, WrapsAtBlanksWithTheBulletOnTheFirstLineOnly) {
    over_menu([](GameDriver&) {
        std::string text;
        for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
        text += "end";
        const std::string original = text;
        EXPECT_EQ(display_print(text.c_str()), 0);
        EXPECT_EQ(text, original) << "the caller's text is left as it was";
        const std::vector<std::string> lines = GameSession::monitor_lines();
        ASSERT_GE(lines.size(), 3u);
        const int visible = display_visible_lines();
        ASSERT_GT(visible, 0);
        const int bullet = width_in_font_101(std::string(1, kBullet));
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool first = i == 0;
            EXPECT_EQ(lines[i][0] == kBullet, first) << i;
            const std::string body = first ? lines[i].substr(1) : lines[i];
            // Wrapped to 167 less one pixel per visible line, less the bullet first.
            EXPECT_LT(width_in_font_101(body), 167 - visible - (first ? bullet : 0)) << body;
            // A wrap swallows the blank it breaks at. Putting one blank back between lines must
            // therefore give the original text, with no word lost, split or doubled.
            joined += (i == 0 ? "" : " ") + body;
        }
        EXPECT_EQ(joined, original);
        // The view follows a new message, so it stands on the newest line after printing.
        EXPECT_EQ(display_view_index(), display_write_index());
    });
}

// A word without blanks takes one line and the rest of it is dropped, not carried over. A line
// keeps 79 characters: the bullet and 78 of the 120 W at the start of a message, or 79 W on a
// later line. The first message gives one line and the second three, four together.
TEST(DisplayPrint, ALongWordIsStoredWholeAndCutToALine) {
    over_menu([](GameDriver&) {
        const std::string word(120, 'W');
        display_print(word.c_str());
        display_print(("x " + word + " y").c_str());
        const std::vector<std::string> lines = GameSession::monitor_lines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], kBullet + std::string(78, 'W'));
        EXPECT_EQ(lines[1], kBullet + std::string("x"));
        EXPECT_EQ(lines[2], std::string(79, 'W'));
        EXPECT_EQ(lines[3], "y");
    });
}

TEST(DisplayPrint, TheRingKeepsTheLastHundredLines) {
    over_menu([](GameDriver&) {
        // 105 messages in a ring of 100: the last five, m100 to m104, overwrite slots 0 to 4. The
        // write index ends at 105 - 100 = 5, where the oldest line left, m5, is stored.
        for (int i = 0; i < 105; ++i) display_print(("m" + std::to_string(i)).c_str());
        EXPECT_EQ(display_write_index(), 5);
        const std::vector<std::string> lines = GameSession::monitor_lines();
        ASSERT_EQ(lines.size(), 100u);
        EXPECT_EQ(lines.front(), kBullet + std::string("m5"));
        EXPECT_EQ(lines.back(), kBullet + std::string("m104"));
    });
}

TEST(DisplayScroll, StopsBeforeTheRingWrapsAndAtTheNewest) {
    over_menu([](GameDriver&) {
        display_print("one");
        display_print("two");
        const int newest = display_write_index();
        // 150 steps are more than the ring holds, so the view must run into its stop. With the
        // newest index at 2 it halts at 3, which is 99 steps back round the ring; one more would
        // land on 2 again.
        for (int i = 0; i < 150; ++i) display_scroll_back(-1, -1);
        // One step before the view would wrap onto the newest line.
        EXPECT_EQ(display_view_index(), (newest + 1) % kDisplayRingLines);
        for (int i = 0; i < 150; ++i) display_scroll_forward(-1, -1);
        EXPECT_EQ(display_view_index(), newest);
    });
}

// The bar window's pixels in the rows of visible line i.
bool line_has_colour(int line, uint8_t colour) {
    const int32_t window = intface_get_window();
    // Looks in the window's own buffer, so what covers the bar on the screen does not matter.
    const uint8_t* buffer = win_get_buf(window);
    const int pitch = win_get_width(window);
    const int previous = font_get_current();
    font_select(101);
    const int height = font_line_height();
    font_select(previous);
    for (int y = 24 + line * height; y < 24 + (line + 1) * height; ++y) {
        for (int x = 23; x < 190; ++x) {
            if (buffer[y * pitch + x] == colour) return true;
        }
    }
    return false;
}

TEST(DisplayRedraw, TheNewestLineIsAtTheBottomAfterAReset) {
    over_menu([](GameDriver&) {
        // 0x03E0 is full green in 5-5-5 form, looked up as the palette index that the buffer
        // holds.
        const uint8_t ink = color_rgb555_to_index(0x03E0);
        const int bottom = display_visible_lines() - 1;
        // Printed first so that the reset has drawn text to wipe as well as a stored line to
        // forget.
        display_print("before");
        display_reset();
        for (int line = 0; line <= bottom; ++line) EXPECT_FALSE(line_has_colour(line, ink));
        display_print("after");
        EXPECT_TRUE(line_has_colour(bottom, ink));
        for (int line = 0; line < bottom; ++line) EXPECT_FALSE(line_has_colour(line, ink));
        EXPECT_EQ(GameSession::monitor_lines(), std::vector<std::string>{kBullet + std::string("after")});
    });
}

TEST(DisplayButtons, PressingTheHalvesScrolls) {
    in_game([](GameDriver& game) {
        display_print("one");
        display_print("two");
        const int newest = display_write_index();
        // The bar's top is at screen row 379, so the offsets 30 and 70 are rows within the bar.
        game.click(100, 379 + 30);  // upper half
        game.poll(2);
        EXPECT_EQ(display_view_index(), newest - 1);
        game.move(100, 379 + 70);  // lower half: entered first, then pressed
        game.poll(2);
        game.click(100, 379 + 70);
        game.poll(2);
        EXPECT_EQ(display_view_index(), newest);
        // Disabled buttons do nothing, and enabling twice is harmless.
        display_disable();
        // The view is at the newest line and could still go back, so standing still shows that the
        // press was ignored.
        game.click(100, 379 + 30);
        game.poll(2);
        EXPECT_EQ(display_view_index(), newest);
        display_enable();
        display_enable();
        game.move(100, 379 + 30);
        game.poll(2);
        game.click(100, 379 + 30);
        game.poll(2);
        EXPECT_EQ(display_view_index(), newest - 1);
    });
}

// No session runs here, so there is no bar window. Printing still reports 0 and drops the text,
// which lets callers print without asking for the monitor first. The index is compared with its
// own earlier value because tests before this one may have moved it.
TEST(DisplayPrint, WithoutTheMonitorNothingIsStored) {
    const int write = display_write_index();
    EXPECT_EQ(display_print("nobody reads this"), 0);
    EXPECT_EQ(display_write_index(), write);
    EXPECT_EQ(display_init(), -1) << "no bar window";
}

// The monitor divides its height into lines: a font without line height
// would give none, so the bar (and with it the start-up) is refused.
TEST(DisplayStart, AFontWithoutLineHeightRefusesTheBar) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    // A font file of the anti-aliased kind: header with height and gap 0,
    // 256 empty glyphs, one byte of pixels.
    std::vector<unsigned char> font(12 + 256 * 8 + 1, 0);
    // The buffer of 12 + 2048 + 1 = 2061 bytes is zero throughout, so the signature is the one
    // part to fill in.
    std::memcpy(font.data(), "AAFF", 4);
    session.folder().write("data/font1.aaf", font);
    // The script just notes that it was reached; a refused start-up must end the run before that.
    bool ran = false;
    const int result = session.run_main([&](GameDriver&) { ran = true; });
    EXPECT_NE(result, 0);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(session.log_has("intface_init failed in iso_init")) << session.log();
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

}  // namespace
