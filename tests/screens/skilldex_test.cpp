/*
 * Opens the skill panel in a running game and checks which mouse mode each way of closing it
 * leaves behind. The tests run as callbacks inside a new game of the session: a key opens the
 * panel, then a click, a key or a queued code closes it, and the mode is read once the window is
 * gone. Click positions are worked out from the sizes of the interface art, so they follow the art
 * rather than fixed pixels. One test removes the panel's text first and expects two log lines and
 * no window.
 */
#include "screens/skilldex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gmouse.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "support/game_session.h"
#include "writers/interface_art.h"

namespace {

bool panel_open() {
    return skilldex_window() != -1;
}

// The panel's window sits with its lower right corner at (636, 373).
struct PanelPlace {
    int x = 0;
    int y = 0;
};

PanelPlace panel_place() {
    const InterfaceArtRow* background = interface_art_row(121);
    // A background 200 wide and 300 high would put the upper left corner at (436, 73).
    return {636 - background->width, 373 - background->height};
}

// The middle of skill button k (0..7) on the screen.
PanelPlace button_centre(int k) {
    const PanelPlace panel = panel_place();
    const InterfaceArtRow* face = interface_art_row(119);
    // Buttons are 36 pixels apart, the first 45 below the panel's top: k = 2 starts at 45 + 72 =
    // 117, and half the face's height leads to its middle.
    return {panel.x + 15 + face->width / 2, panel.y + 45 + 36 * k + face->height / 2};
}

class Skilldex : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running on a broken session.
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string>{}); }

    static bool open(GameDriver& game) {
        // The key is only queued here; the result tells whether the window came up in time, so
        // callers must check it.
        game.key('s');
        return game.wait_until(panel_open, 500, "the skilldex");
    }
    static bool closes_on(GameDriver& game, int32_t code) {
        game.key(code);
        return game.wait_until([] { return !panel_open(); }, 500, "the skilldex closed");
    }

    // A code put straight into the input queue, as the panel's buttons do.
    static bool closes_on_code(GameDriver& game, int32_t code) {
        input_dispatch_code(code);
        return game.wait_until([] { return !panel_open(); }, 500, "the skilldex closed");
    }

    GameSession session_;
};

TEST_F(Skilldex, AButtonPicksItsSkillModeAndEscEnterAndCancelPickNothing) {
    // A failed ASSERT inside the callback leaves only the callback, so the result is still checked
    // after it.
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        ASSERT_EQ(gmouse_get_mode(), 0);
        ASSERT_TRUE(open(game));
        const PanelPlace panel = panel_place();
        EXPECT_EQ(win_at_point(panel.x + 2, panel.y + 2), skilldex_window());
        // The levels are drawn from the digit strip beside each button.
        EXPECT_EQ(GameDriver::pixel(panel.x + 110 + 3, panel.y + 48 + 3),
                  interface_art_colour(170));

        // Button 3 (pilfer): its mode.
        const PanelPlace third = button_centre(2);
        game.move(third.x, third.y);
        game.poll(3);
        game.click(third.x, third.y);
        ASSERT_TRUE(game.wait_until([] { return !panel_open(); }, 500, "the skilldex closed"));
        EXPECT_EQ(gmouse_get_mode(), 7);

        // Esc and Enter close without a choice.
        for (int32_t code : {27, 13}) {
            SCOPED_TRACE(code);
            ASSERT_TRUE(open(game));
            ASSERT_TRUE(closes_on(game, code));
            // Mode 7 is left from the pilfer click, so this would catch a close that resets the
            // mode as well as one that picks another.
            EXPECT_EQ(gmouse_get_mode(), 7);
        }

        // Cancel too.
        ASSERT_TRUE(open(game));
        const InterfaceArtRow* cancel = interface_art_row(8);
        const int cx = panel.x + 48 + cancel->width / 2;
        const int cy = panel.y + 338 + cancel->height / 2;
        game.move(cx, cy);
        game.poll(3);
        game.click(cx, cy);
        ASSERT_TRUE(game.wait_until([] { return !panel_open(); }, 500, "cancelled"));
        EXPECT_EQ(gmouse_get_mode(), 7);

        // Button 2 (locks) after all.
        ASSERT_TRUE(open(game));
        const PanelPlace second = button_centre(1);
        game.move(second.x, second.y);
        game.poll(3);
        game.click(second.x, second.y);
        ASSERT_TRUE(game.wait_until([] { return !panel_open(); }, 500, "the skilldex closed"));
        EXPECT_EQ(gmouse_get_mode(), 6);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Skilldex, OnlyTheEightButtonCodesAnswerAndCodeFiveHundredCancels) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        ASSERT_EQ(gmouse_get_mode(), 0);
        ASSERT_TRUE(open(game));
        // Codes just outside the buttons' range leave the panel open.
        for (int32_t code : {499, 509}) {
            SCOPED_TRACE(code);
            input_dispatch_code(code);
            // Without these polls the panel might not have seen the code yet, and the check below
            // would prove nothing.
            game.poll(5);
            EXPECT_TRUE(panel_open());
        }
        ASSERT_TRUE(closes_on_code(game, 500));
        EXPECT_EQ(gmouse_get_mode(), 0);

        // The last button's code picks its skill mode.
        ASSERT_TRUE(open(game));
        ASSERT_TRUE(closes_on_code(game, 508));
        EXPECT_EQ(gmouse_get_mode(), 10);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Skilldex, AMissingMessageFileIsLoggedAndOpensNothing) {
    ASSERT_TRUE(session_.remove_archive_entry("master.dat", "text\\english\\game\\skilldex.msg"));
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        game.key('s');
        // Waiting for the logged error first keeps the closed-panel check below from passing
        // merely because the key was not handled yet.
        ASSERT_TRUE(game.wait_until(
            [&] { return session_.log_has("Error calling skilldex_select()!"); }, 500,
            "the failure logged"));
        EXPECT_TRUE(session_.log_has("\n ** Error loading skilldex dialog data! **\n"));
        EXPECT_FALSE(panel_open());
        EXPECT_EQ(gmouse_get_mode(), 0);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
