// The talking head on the sample game: the ferryman's fidgets and mood
// transitions, the end of a speech, and a frame larger than the head area.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/lips.h"
#include "platform/sound/sound.h"
#include "platform/ui/input.h"
#include "screens/gdialog.h"
#include "support/debug_capture.h"
#include "support/game_session.h"
#include "world/art.h"
#include "writers/head_sample.h"

namespace {

// Packs three levels of 0 to 5 into one palette index, base 6 with red highest: cube(1, 2, 5) is
// 36 + 12 + 5 = 53. The highest, cube(5, 5, 5), is 215, so the cast loses nothing for levels in
// that range.
constexpr uint8_t cube(int r, int g, int b) { return static_cast<uint8_t>(36 * r + 6 * g + b); }

int32_t head(int index) { return art_fid_make(kArtHeads, index, 0, 0, 0); }

bool window_open() { return gdialog_view().window_open; }

class GdialogHead : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a session that did
    // not start.
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override {
        EXPECT_EQ(GameSession::failures(), std::vector<std::string> {});
        gdialog_reset_for_tests();
    }
    // Opens the screen with a head and keeps it open (the script's pumps
    // run the head task) until *done is set.
    static void open_until(GameDriver& game, int32_t fid, int mood, const bool* done,
                           const std::function<void()>& inside = nullptr) {
        // Captures by copy, since the engine may still run this after open_until has returned.
        // Only the flag behind done stays shared: it must outlive the loop, so each test sets it
        // and then waits for the window to close before its local goes away.
        game.run_on_engine([=] {
            gdialogOpenWindow(fid, mood);
            if (inside) inside();
            while (!*done) {
                input_get_event();
                input_idle_wait(41);
            }
            gdialogCloseWindow();
        });
    }
    // gtest builds a new fixture for each test, and members are destroyed after TearDown, so the
    // checks and the reset there run while the session still exists.
    GameSession session_;
};

TEST_F(GdialogHead, FidgetsPlayThenWaitTheIdleDelay) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        bool done = false;
        open_until(game, head(kHeadSampleTovar), kGdMoodNeutral, &done);
        ASSERT_TRUE(game.wait_until(window_open, 500, "the window"));
        ASSERT_TRUE(game.wait_until([] { return gdialog_view().fidget_frame > 0; }, 500, "the first frame"));
        GdialogView view = gdialog_view();
        EXPECT_EQ(view.mood, kGdMoodNeutral);
        EXPECT_EQ(view.idle_delay, 10000);
        std::vector<uint8_t> screen = GameDriver::screen();
        // The river bank behind the head, the ferryman's cheek in front.
        EXPECT_EQ(screen[30 * 640 + 200], cube(1, 2, 5));
        // Row 134, column 290 of the 640-wide screen, which lies within the head area (columns 126
        // to 513, rows 14 to 213).
        EXPECT_EQ(screen[(14 + 10 + 110) * 640 + 126 + 104 + 60], cube(4, 3, 2));
        // The fidget runs to its end and then the head rests.
        ASSERT_TRUE(game.wait_until([] { return gdialog_view().fidget_finished; }, 500, "the fidget"));
        // Read only after the wait has noticed the end of the fidget, so part of the delay may
        // already be gone. The check below therefore asks for 9000 rather than the full 10000.
        const uint32_t rest = time_now();
        EXPECT_EQ(gdialog_view().boredom, 0);
        ASSERT_TRUE(game.wait_until([] { return !gdialog_view().fidget_finished; }, 1000, "the next fidget"));
        EXPECT_GE(time_elapsed_since(rest), 9000u);
        view = gdialog_view();
        EXPECT_EQ(view.boredom, 10);
        EXPECT_GE(view.idle_delay, 4000);
        EXPECT_LE(view.idle_delay, 7000);
        // With the two bounds above, this leaves 4000, 5000, 6000 or 7000 as the new delay.
        EXPECT_EQ(view.idle_delay % 1000, 0);
        done = true;
        ASSERT_TRUE(game.wait_until([] { return !window_open(); }, 500, "the close"));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(GdialogHead, ReactionsPlayTransitionsAndChangeTheMood) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        bool done = false;
        open_until(game, head(kHeadSampleTovar), kGdMoodBad, &done);
        ASSERT_TRUE(game.wait_until(window_open, 500, "the window"));
        struct Step {
            int reaction;
            int mood;
            const char* log;
        };
        // The steps form a chain, each starting from the mood the last one left: Bad, Neutral,
        // Neutral, Good, Good, Neutral. Reaction -1 lifts the mood one level and 1 lowers it; the
        // fourth step shows that Good is the ceiling. Reordering the rows changes the expected
        // moods.
        const Step steps[] = {
            {-1, kGdMoodNeutral, "Said Good"},
            {0, kGdMoodNeutral, "Said Neutral"},
            {-1, kGdMoodGood, "Said Good"},
            {-1, kGdMoodGood, "Said Good"},
            {1, kGdMoodNeutral, "Said Bad"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.reaction);
            // Without this, the "Said Good" of the first step would satisfy the third and fourth.
            session_.clear_log();
            // A marker the wait below can tell from a real result; the call runs on the engine and
            // writes here by reference.
            int said = -9;
            game.run_on_engine([&] { said = gdialogShowReaction(step.reaction); });
            ASSERT_TRUE(game.wait_until([&] { return said != -9; }, 500, "the reaction"));
            EXPECT_EQ(said, 0);
            EXPECT_EQ(gdialog_view().mood, step.mood);
            EXPECT_EQ(gdialog_view().boredom, 0);
            EXPECT_TRUE(session_.log_has(step.log));
            // A transition is expected for every non-zero reaction, even the fourth step's, where
            // the mood stays Good.
            EXPECT_EQ(session_.log_has("Starting transition...\n"), step.reaction != 0);
        }
        done = true;
        ASSERT_TRUE(game.wait_until([] { return !window_open(); }, 500, "the close"));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(GdialogHead, TheEndOfASpeechRestsTheMouthAndTheHead) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        bool done = false;
        open_until(game, head(kHeadSampleTovar), kGdMoodNeutral, &done, [] { gdialogLoadSpeech("TOVAR1"); });
        ASSERT_TRUE(game.wait_until(window_open, 500, "the window"));
        EXPECT_TRUE(session_.log_has("Starting lipsynch speech"));
        // The sound ends.
        if (lips_data()->sound != nullptr) soundStop(lips_data()->sound);
        ASSERT_TRUE(game.wait_until([] { return !gdialog_view().speech_active; }, 2000, "the speech end"));
        // One copy, so the four checks on it describe the same moment.
        const GdialogView view = gdialog_view();
        EXPECT_EQ(view.lip_frame_shown, 0);
        EXPECT_TRUE(view.fidget_finished);
        EXPECT_EQ(view.boredom, 3);
        EXPECT_EQ(view.fidget_frame, 0);
        EXPECT_TRUE(session_.log_has("Ending lipsynch system"));
        EXPECT_EQ(lips_data()->sound, nullptr);
        // A message whose text was filtered passes no name: a bleep.
        game.run_on_engine([] { gdialogLoadSpeech(nullptr); });
        game.poll(2);
        EXPECT_TRUE(session_.log_has("\nGDialog: Bleep!"));
        EXPECT_FALSE(gdialog_view().speech_active);
        done = true;
        ASSERT_TRUE(game.wait_until([] { return !window_open(); }, 500, "the close"));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(GdialogHead, AFrameLargerThanTheHeadAreaStaysInside) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        bool done = false;
        open_until(game, head(kHeadSampleBig), kGdMoodNeutral, &done);
        ASSERT_TRUE(game.wait_until(window_open, 500, "the window"));
        game.poll(10);
        const std::vector<uint8_t> screen = GameDriver::screen();
        const uint8_t big = cube(5, 0, 5);
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (screen[y * 640 + x] != big) continue;
                // Half-open bounds: 388 columns by 200 rows, 77600 pixels in all.
                const bool in_area = x >= 126 && x < 514 && y >= 14 && y < 214;
                (in_area ? inside : outside) += 1;
            }
        }
        // Guards the next check, which would also pass if the head had never been drawn. The
        // threshold is about a quarter of the area.
        EXPECT_GT(inside, 20000);
        EXPECT_EQ(outside, 0);
        done = true;
        ASSERT_TRUE(game.wait_until([] { return !window_open(); }, 500, "the close"));
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
