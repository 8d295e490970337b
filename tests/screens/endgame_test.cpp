#include "screens/endgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/main.h"
#include "platform/files/config.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_display.h"
#include "platform/ui/window_manager.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "support/dice_queue.h"
#include "support/game_session.h"
#include "world/gconfig.h"

namespace {

// The sample game at its main menu: the tables, the globals and the world
// map are up.
class EndgameRun : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string>{}); }
    void at_menu(const std::function<void()>& body) {
        const int result = session_.run_main([&](GameDriver& game) {
            if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
            driver_ = &game;
            body();
            driver_ = nullptr;
            game.key(27);
            game.poll(5);
        });
        EXPECT_EQ(result, 0);
    }
    // A death-ending table of the test's own in the patches folder, read as
    // start-up reads it.
    void deaths(const std::string& text) {
        session_.folder().write_text("data/data/enddeath.txt", text);
        ASSERT_EQ(endgameDeathEndingInit(), 0);
    }
    // A key queued for the engine without handing it the turn.
    void session_key(char c) { driver_->type(c); }
    GameSession session_;
    GameDriver* driver_ = nullptr;
};

TEST_F(EndgameRun, TablesKeepTheirLinesInOrder) {
    at_menu([&] {
        std::vector<EndgameSlide> slides;
        ASSERT_TRUE(endgame_read_slides(&slides));
        ASSERT_EQ(slides.size(), 4u) << "comments, blank and short lines are left out";
        const struct {
            int var, value, picture;
            const char* name;
            int direction;
        } expected[] = {{6, 0, 345, "ford_done", 1},
                        {6, 1, 345, "ford_fail", 1},
                        {7, 0, 327, "valley_pan", -1},
                        {7, 0, 327, "valley_east", 1}};
        for (size_t i = 0; i < slides.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(slides[i].global_var, expected[i].var);
            EXPECT_EQ(slides[i].value, expected[i].value);
            EXPECT_EQ(slides[i].picture, expected[i].picture);
            EXPECT_EQ(slides[i].name, expected[i].name);
            EXPECT_EQ(slides[i].direction, expected[i].direction);
        }

        const std::vector<EndgameDeathEnding>& rows = endgame_death_endings();
        ASSERT_EQ(rows.size(), 13u) << "read at start-up";
        EXPECT_EQ(rows[2].global_var, 5);
        EXPECT_EQ(rows[2].bound, 3);
        EXPECT_EQ(rows[3].known_area, 0);
        EXPECT_EQ(rows[4].excluded_area, 8);
        EXPECT_EQ(rows[5].min_level, 4);
        EXPECT_EQ(rows[0].weight, 10);
        EXPECT_EQ(rows[11].name, "dth_long_name_cu") << "cut to 16 characters";
        EXPECT_EQ(rows[12].name, "dth_forced");

        // Names longer than a slide's field are cut too.
        session_.folder().write_text("data/data/endgame.txt",
                                     "1 2 3 a_name_of_many_letters 1 extra\n");
        ASSERT_TRUE(endgame_read_slides(&slides));
        ASSERT_EQ(slides.size(), 1u);
        EXPECT_EQ(slides[0].name, "a_name_of_m");
    });
}

TEST_F(EndgameRun, DeathEndingPickedByConditionsAndWeights) {
    at_menu([&] {
        // Area 0 known, area 8 not; global 5 below 3; level 1 (rows 0, 1, 2,
        // 3, 4, 11 and 12 hold: weights 10 + 0 + 20 + 20 + 20 + 5 + 0 = 75).
        wmAreaSetKnownState(0, kWmStateKnown);
        ASSERT_EQ(game_set_global_var(5, 0), 0);
        ASSERT_EQ(game_set_global_var(491, 0), 0);
        const struct {
            int roll;
            const char* name;
        } cases[] = {{0, "narrator\\dth_plain"},
                     {10, "narrator\\dth_plain"},
                     {11, "narrator\\dth_global"},
                     {50, "narrator\\dth_known"},
                     {51, "narrator\\dth_unknown"},
                     {75, "narrator\\dth_long_name_cu"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.roll);
            DiceQueue dice;
            dice.range(0, 75, c.roll);
            endgameSetupDeathEnding(0);
            EXPECT_STREQ(endgameGetDeathEndingFileName(), c.name);
        }
        const std::vector<EndgameDeathEnding>& rows = endgame_death_endings();
        const bool chosen[] = {true, true, true, true, true, false, false,
                               false, false, false, false, true, true};
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].chosen, chosen[i]) << i;

        // Global 491 takes the thirteenth row without a roll.
        ASSERT_EQ(game_set_global_var(491, 1), 0);
        endgameSetupDeathEnding(0);
        EXPECT_STREQ(endgameGetDeathEndingFileName(), "narrator\\dth_forced");
        ASSERT_EQ(game_set_global_var(491, 0), 0);
    });
}

TEST_F(EndgameRun, DeathEndingEdgeTables) {
    at_menu([&] {
        ASSERT_EQ(game_set_global_var(491, 1), 0);
        // A first chosen row of weight 0 is taken by a roll of 0 only; with
        // twelve rows the forced ending has no row and the roll decides.
        std::string twelve = "-1 0 -1 -1 1 0 zero\n-1 0 -1 -1 1 4 four\n";
        for (int i = 2; i < 12; ++i) twelve += "-1 0 -1 -1 99 3 high" + std::to_string(i) + "\n";
        deaths(twelve);
        ASSERT_EQ(endgame_death_endings().size(), 12u);
        for (int roll : {0, 1}) {
            DiceQueue dice;
            dice.range(0, 4, roll);
            endgameSetupDeathEnding(0);
            EXPECT_STREQ(endgameGetDeathEndingFileName(),
                         roll == 0 ? "narrator\\zero" : "narrator\\four");
        }
        // No row holds: the first row.
        deaths("4 0 -1 -1 1 9 first\n-1 0 -1 -1 99 9 second\n");
        {
            DiceQueue dice;
            dice.range(0, 0, 0);
            endgameSetupDeathEnding(0);
        }
        EXPECT_STREQ(endgameGetDeathEndingFileName(), "narrator\\first");
        ASSERT_EQ(game_set_global_var(491, 0), 0);

        // An empty table keeps the name and gives the fallback when asked.
        deaths("# nothing\n-1 0 -1\n");
        session_.clear_log();
        endgameSetupDeathEnding(0);
        EXPECT_STREQ(endgameGetDeathEndingFileName(), "narrator\\nar_4");
        EXPECT_TRUE(session_.log_has("No endgame death info!"));
    });
}

// The slideshow and the credits run from the script's side while the engine
// waits: keys are queued for them beforehand, the manual clock paces them.
TEST_F(EndgameRun, AKeyEndsAPanAndTheNextSlideRuns) {
    at_menu([&] {
        // Only the two panoramas (global 7 is 0); global 6 matches no still.
        ASSERT_EQ(game_set_global_var(6, 5), 0);
        ASSERT_EQ(game_set_global_var(7, 0), 0);
        // A full pan takes its 640 columns at 16 ms each: with the first one
        // cut short by the key only the second one's time passes.
        const uint32_t start = host_ticks();
        session_key('x');
        endgameRunSlideshow();
        const uint32_t elapsed = host_ticks() - start;
        EXPECT_GE(elapsed, 640u * 16) << "the second pan ran";
        EXPECT_LT(elapsed, 2u * 640 * 16 - 600u * 16) << "the first pan ended at once";
        EXPECT_EQ(win_at_point(320, 240), main_menu_window()) << "the window is gone";
    });
}

// A pan shows its picture: while it runs the screen's middle is drawn in a
// colour the shown palette does not make black.
TEST_F(EndgameRun, APanIsShownInItsPictureColours) {
    const int result = session_.run_main([&](GameDriver& game) {
        if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
        ASSERT_EQ(game_set_global_var(6, 5), 0);
        ASSERT_EQ(game_set_global_var(7, 0), 0);
        bool done = false;
        game.run_on_engine([&done] {
            endgameRunSlideshow();
            done = true;
        });
        int brightest = 0;
        int frames = 0;
        for (int pumps = 0; !done && pumps < 20000; ++pumps) {
            game.poll();
            const std::vector<uint8_t> screen = GameDriver::screen();
            if (screen.size() < 640u * 480u || win_at_point(320, 240) == main_menu_window()) continue;
            uint8_t palette[768];
            host_display_get_palette(palette);
            const uint8_t index = screen[240 * 640 + 320];
            brightest = std::max({brightest, int{palette[3 * index]}, int{palette[3 * index + 1]},
                                  int{palette[3 * index + 2]}});
            ++frames;
        }
        EXPECT_TRUE(done);
        EXPECT_GT(frames, 0);
        EXPECT_GT(brightest, 0);
        game.key(27);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(EndgameRun, AStillSlideLastsItsSubtitlesOrItsTimeLimit) {
    at_menu([&] {
        // Only the still slide of global 6 = 0; its subtitles hold 74
        // characters (5920 ms without speech).
        ASSERT_EQ(game_set_global_var(6, 0), 0);
        ASSERT_EQ(game_set_global_var(7, 5), 0);
        for (int subtitles : {1, 0}) {
            SCOPED_TRACE(subtitles);
            config_set_int(&game_config, "preferences", "subtitles", subtitles);
            const uint32_t start = host_ticks();
            endgameRunSlideshow();
            const uint32_t elapsed = host_ticks() - start;
            if (subtitles != 0) {
                EXPECT_GE(elapsed, 5920u);
            } else {
                EXPECT_GE(elapsed, 3000u);
                EXPECT_LT(elapsed, 5000u) << "three seconds and the waits around them";
            }
        }
        config_set_int(&game_config, "preferences", "subtitles", 0);
    });
}

TEST_F(EndgameRun, CreditsThenNoLeavesTheGame) {
    at_menu([&] {
        for (char answer : {'y', 'n'}) {
            SCOPED_TRACE(answer);
            QuitRequest = 0;
            session_key('x');     // ends the roll
            session_key(answer);  // the question
            endgameRunCredits();
            EXPECT_EQ(QuitRequest, answer == 'n' ? 2 : 0);
        }
        QuitRequest = 0;
    });
}

TEST(EndgameTiming, SubtitleLinesShareTheSpeech) {
    const std::vector<std::string> lines = {"abcd", "", "abcdefgh"};
    // 12 characters over 3 seconds: 250 ms each.
    EXPECT_EQ(endgame_subtitle_end_times(lines, 3), (std::vector<uint32_t>{1000, 1000, 3000}));
    // No speech: 80 ms a character.
    EXPECT_EQ(endgame_subtitle_end_times(lines, -1), (std::vector<uint32_t>{320, 320, 960}));
    // Only empty lines: nothing to divide by, the fixed time per character.
    EXPECT_EQ(endgame_subtitle_end_times({"", ""}, 5), (std::vector<uint32_t>{0, 0}));
    EXPECT_TRUE(endgame_subtitle_end_times({}, 5).empty());
}

TEST(EndgameTiming, PanDelaysAndFades) {
    // Speech longer than 8 ms a column slows the pan.
    EXPECT_EQ(endgame_pan_delay(640, 0), 16);
    EXPECT_EQ(endgame_pan_delay(640, 5120), 16);
    EXPECT_EQ(endgame_pan_delay(640, 20000), (16 * 320 + 20000) / 640);
    EXPECT_EQ(endgame_pan_delay(1, 100), (0 + 100) / 1);

    struct Case {
        int width, x, numerator, denominator;
    };
    const Case cases[] = {
        // 641 wide: a shift of 1, the fade over at least one column.
        {641, 0, 0, 1}, {641, 1, 1, 1},
        // 1280: fades in over the first 160 columns and out over the last.
        {1280, 0, 0, 160}, {1280, 80, 80, 160}, {1280, 160, 160, 160}, {1280, 320, 1, 1},
        {1280, 560, 80, 160}, {1280, 640, 0, 160},
        // 1400: the fade out stays at black past column 640.
        {1400, 700, 0, 190}, {1400, 760, 0, 190}, {1400, 95, 95, 190},
    };
    for (const Case& c : cases) {
        int numerator = -1;
        int denominator = -1;
        endgame_pan_fade(c.x, c.width - 640, &numerator, &denominator);
        EXPECT_EQ(numerator, c.numerator) << c.width << " at " << c.x;
        EXPECT_EQ(denominator, c.denominator) << c.width << " at " << c.x;
    }
}

}  // namespace
