// The credits and quotes roll on the sample data: frame counts on the manual
// clock, lines too wide for the screen, the swapped fonts of the quotes, a
// key that stops the roll, an oversized background.
#include "game/credits.h"

#include <gtest/gtest.h>

#include "game/main.h"
#include "platform/text/font_manager.h"
#include "platform/ui/input.h"
#include "platform/video/color.h"
#include "support/game_session.h"
#include "writers/interface_art.h"

namespace {

constexpr int32_t kEsc = 27;
constexpr uint32_t kFrameMs = 38;

class Credits : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string>{}); }

    static bool wait_for_menu(GameDriver& game) {
        return game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu");
    }
    void write_text(const std::string& name, const std::string& text) {
        session_.folder().write_text("data/text/english/" + name, text);
    }

    GameSession session_;
};

// The colour of the first text pixel in the bottom rows of the screen (right
// of the mouse cursor, which the tests park in the top left corner); -1 while
// there is none.
int first_text_colour() {
    const std::vector<uint8_t> screen = GameDriver::screen();
    if (screen.size() < 640u * 480u) return -1;
    const uint8_t black = color_rgb555_to_index(0);
    for (size_t y = 400; y < 480; ++y) {
        for (size_t x = 40; x < 640; ++x) {
            if (screen[y * 640 + x] != black) return screen[y * 640 + x];
        }
    }
    return -1;
}

// Rolled from the script's side while the menu waits: a file of comments
// scrolls 480 empty frames; a line too wide is skipped; a shown line adds one
// frame per pixel row of the taller font.
TEST_F(Credits, FramesOnTheManualClock) {
    write_text("comments.txt", "; nothing\r\n; at all\r\n");
    write_text("wide.txt", "; one line too wide\r\n" + std::string(200, 'W') + "\r\n");
    write_text("one.txt", "A line\r\n");
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        auto roll = [](const char* name) {
            const uint32_t start = time_now();
            credits_roll(name, -1, 0);
            return time_elapsed_since(start);
        };
        const uint32_t comments = roll("comments.txt");
        const uint32_t wide = roll("wide.txt");
        const uint32_t one = roll("one.txt");
        font_select(103);
        int height = font_line_height();
        font_select(104);
        height = std::max(height, font_line_height());
        EXPECT_GE(comments, 480 * kFrameMs);
        EXPECT_EQ(wide, comments);
        EXPECT_EQ(one - comments, static_cast<uint32_t>(height) * kFrameMs);
        // A missing file shows nothing and takes no time.
        EXPECT_LT(roll("absent.txt"), kFrameMs);
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

// Credits from the menu key, quotes with Shift: the first text shown is the
// heading, in the heading colour of each (the quotes swap fonts and colours);
// a key stops the roll at once and the menu returns.
TEST_F(Credits, MenuRollsCreditsAndQuotesUntilAKey) {
    int result = session_.run_main([&](GameDriver& game) {
        ASSERT_NE(color_rgb555_to_index(0x3569), color_rgb555_to_index(0x49E5));
        constexpr uint8_t kLeftShift = 42;
        const struct {
            bool shift;
            int32_t heading;
        } cases[] = {{false, 0x3569}, {true, 0x49E5}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.shift);
            if (!wait_for_menu(game)) return;
            game.move(0, 0);
            if (c.shift) game.press(kLeftShift);
            game.key('c');
            if (!game.wait_until([] { return !main_menu_is_shown(); }, 400, "hidden")) return;
            if (c.shift) game.release(kLeftShift);
            if (!game.wait_until([] { return first_text_colour() != -1; }, 3000, "text")) return;
            EXPECT_EQ(first_text_colour(), color_rgb555_to_index(c.heading));
            game.key('x');
            EXPECT_TRUE(game.wait_until([] { return main_menu_is_shown(); }, 400, "stopped"));
        }
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

// The roll shows no pointer where the mouse rests: the cursor the credits
// set (the map's, kind 0) has no picture of its own.
TEST_F(Credits, TheRollShowsNoPointer) {
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        game.move(300, 100);
        game.poll(3);
        game.key('c');
        if (!game.wait_until([] { return !main_menu_is_shown(); }, 400, "hidden")) return;
        game.poll(10);
        const std::vector<uint8_t> screen = GameDriver::screen();
        ASSERT_GE(screen.size(), 640u * 480u);
        const uint8_t black = color_rgb555_to_index(0);
        int shown = 0;
        for (int y = 80; y < 140; ++y) {
            for (int x = 280; x < 340; ++x) shown += screen[static_cast<size_t>(y) * 640 + x] != black;
        }
        EXPECT_EQ(shown, 0);
        game.key('x');
        EXPECT_TRUE(game.wait_until([] { return main_menu_is_shown(); }, 400, "stopped"));
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

// A background larger than the screen is drawn clipped to it.
TEST_F(Credits, OversizedBackgroundIsClipped) {
    InterfaceArtRow big = *interface_art_row(140);
    big.width = 700;
    big.height = 530;
    session_.folder().write("data/art/intrface/" + std::string(big.file),
                            interface_art_frame_file(big));
    write_text("comments.txt", "; nothing\r\n");
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        credits_roll("comments.txt", art_fid_make(kArtInterface, 140, 0, 0, 0), 0);
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
